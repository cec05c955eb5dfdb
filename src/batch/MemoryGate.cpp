/*
 * Counts bytes and holders under one mutex; Acquire blocks on the condition variable until a
 * Permit that is resized or released wakes it to test the budget again.
 */
#include "batch/MemoryGate.h"

namespace dravonel {

MemoryGate::Permit& MemoryGate::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    Release();
    gate_ = other.gate_;
    bytes_ = other.bytes_;
    other.gate_ = nullptr;
  }
  return *this;
}

void MemoryGate::Permit::Resize(uint64_t bytes) {
  if (!gate_) return;
  {
    std::lock_guard lock(gate_->mutex_);
    gate_->inUse_ = gate_->inUse_ - bytes_ + bytes;
  }
  bytes_ = bytes;
  gate_->cv_.notify_all();
}

void MemoryGate::Permit::Release() {
  if (!gate_) return;
  {
    std::lock_guard lock(gate_->mutex_);
    gate_->inUse_ -= bytes_;
    --gate_->holders_;
  }
  gate_->cv_.notify_all();
  gate_ = nullptr;
}

MemoryGate::Permit MemoryGate::Acquire(uint64_t bytes) {
  std::unique_lock lock(mutex_);
  // With a budget of 100 and 80 in use, a request for 30 waits; with no holders, even 500 passes.
  cv_.wait(lock, [&] { return holders_ == 0 || inUse_ + bytes <= budget_; });
  inUse_ += bytes;
  ++holders_;
  return Permit(this, bytes);
}

uint64_t MemoryGate::InUse() const {
  std::lock_guard lock(mutex_);
  return inUse_;
}

}  // namespace dravonel
