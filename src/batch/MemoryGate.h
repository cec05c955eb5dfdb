#pragma once
// Work running ahead is bounded by memory as well as by count: a picture
// whose decoding would take the run past its budget waits until the pictures
// being worked on are done, rather than being decoded beside them.  One
// picture alone always goes, however large, so the run never stalls.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace dravonel {

class MemoryGate {
 public:
  explicit MemoryGate(uint64_t budget) : budget_(budget) {}

  // Memory held for one picture's work, given back when it ends.
  class Permit {
   public:
    Permit() = default;
    Permit(Permit&& other) noexcept : gate_(other.gate_), bytes_(other.bytes_) { other.gate_ = nullptr; }
    Permit& operator=(Permit&& other) noexcept;
    ~Permit() { Release(); }
    // What the work holds now that it is known better (after decoding); may go past the budget.
    void Resize(uint64_t bytes);
    void Release();
    uint64_t bytes() const { return bytes_; }

   private:
    friend class MemoryGate;
    Permit(MemoryGate* gate, uint64_t bytes) : gate_(gate), bytes_(bytes) {}
    MemoryGate* gate_ = nullptr;
    uint64_t bytes_ = 0;
  };

  // Waits until `bytes` fit in the budget beside what others hold, or nothing is held.
  Permit Acquire(uint64_t bytes);
  uint64_t InUse() const;

 private:
  const uint64_t budget_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  uint64_t inUse_ = 0;
  int holders_ = 0;
};

}  // namespace dravonel
