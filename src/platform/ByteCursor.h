#pragma once
// A read position in a file's bytes that never reads outside them.  Every read
// checks the bytes left first; running out throws the reader's own error text
// as ImageError(Truncated), so a reader states its layout once and the bounds
// are kept by construction.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/ByteOrder.h"
#include "platform/CheckedSize.h"
#include "platform/ImageError.h"

namespace dravonel {

class ByteCursor {
 public:
  // `errorText` is what the reader throws; it must outlive the cursor (readers pass literals).
  ByteCursor(std::span<const uint8_t> data, ByteOrder order, const char* errorText)
      : data_(data), order_(order), errorText_(errorText) {}

  std::span<const uint8_t> data() const { return data_; }
  size_t size() const { return data_.size(); }
  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }
  bool atEnd() const { return pos_ == data_.size(); }
  ByteOrder order() const { return order_; }
  void setOrder(ByteOrder order) { order_ = order; }
  const char* errorText() const { return errorText_; }

  bool has(uint64_t n) const { return n <= remaining(); }
  void require(uint64_t n) const {
    if (!has(n)) fail(ImageErrorKind::Truncated);
  }
  // Moves to an absolute offset; the end of the data is a valid position.
  void seek(uint64_t offset) {
    if (offset > data_.size()) fail(ImageErrorKind::Truncated);
    pos_ = static_cast<size_t>(offset);
  }
  void skip(uint64_t n) {
    require(n);
    pos_ += static_cast<size_t>(n);
  }

  uint8_t u8() {
    require(1);
    return data_[pos_++];
  }
  uint16_t u16() {
    require(2);
    const uint16_t v = Load16(data_, pos_, order_);
    pos_ += 2;
    return v;
  }
  uint32_t u32() {
    require(4);
    const uint32_t v = Load32(data_, pos_, order_);
    pos_ += 4;
    return v;
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int32_t i32() { return static_cast<int32_t>(u32()); }

  // The next n bytes, consumed.
  std::span<const uint8_t> bytes(uint64_t n) {
    require(n);
    const auto out = data_.subspan(pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return out;
  }
  // A cursor over the next n bytes (same order and text), consumed from this one.
  ByteCursor sub(uint64_t n) { return ByteCursor(bytes(n), order_, errorText_); }

  // Reads at an absolute offset without moving.
  uint8_t u8At(uint64_t offset) const {
    if (offset >= data_.size()) fail(ImageErrorKind::Truncated);
    return data_[static_cast<size_t>(offset)];
  }
  uint16_t u16At(uint64_t offset) const {
    if (!RangeInside(offset, 2, data_.size())) fail(ImageErrorKind::Truncated);
    return Load16(data_, static_cast<size_t>(offset), order_);
  }
  uint32_t u32At(uint64_t offset) const {
    if (!RangeInside(offset, 4, data_.size())) fail(ImageErrorKind::Truncated);
    return Load32(data_, static_cast<size_t>(offset), order_);
  }
  std::span<const uint8_t> bytesAt(uint64_t offset, uint64_t n) const {
    if (!RangeInside(offset, n, data_.size())) fail(ImageErrorKind::Truncated);
    return data_.subspan(static_cast<size_t>(offset), static_cast<size_t>(n));
  }

  // Throws the reader's text with the given kind.
  [[noreturn]] void fail(ImageErrorKind kind) const { throw ImageError(kind, errorText_); }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  ByteOrder order_;
  const char* errorText_;
};

}  // namespace dravonel
