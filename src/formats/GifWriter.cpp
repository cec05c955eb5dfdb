#include "formats/GifWriter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/ImageError.h"

namespace dravonel {
namespace {

// ---------------------------------------------------------------------------
// The frame: colour map, index image, optional transparent index.

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<Rgb> colourMap;
  bool sorted = false;
  std::vector<uint8_t> indices;
  int transparentIndex = -1;  // >= 0 when a graphic control extension is written
};

[[noreturn]] void ColourNotInTable() { throw ImageError("Color not in color table"); }

// Smallest b >= 1 with 2^b >= count.
int BitsFor(size_t count) {
  int b = 1;
  while ((size_t{1} << b) < count) ++b;
  return b;
}

void UnpackPaletteBitmap(const Bitmap& bitmap, Frame& frame) {
  const int w = bitmap.width();
  const PixelLayout layout = bitmap.layout();
  for (int y = 0; y < bitmap.height(); ++y) {
    const uint8_t* row = bitmap.row(y);
    uint8_t* out = frame.indices.data() + static_cast<size_t>(y) * w;
    switch (layout) {
      case PixelLayout::Bits1:
        for (int x = 0; x < w; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        break;
      case PixelLayout::Bits4:
        for (int x = 0; x < w; ++x) out[x] = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        break;
      default:
        std::memcpy(out, row, static_cast<size_t>(w));
        break;
    }
  }
}

// Quicksort of entry positions by pixel count, most used first.
void SortByCount(std::vector<int>& order, const std::vector<uint64_t>& counts, int lo, int hi) {
  int i;
  do {
    i = lo;
    int j = hi;
    const uint64_t pivot = counts[order[(lo + hi) / 2]];
    do {
      while (counts[order[i]] > pivot) ++i;
      while (counts[order[j]] < pivot) --j;
      if (i <= j) {
        std::swap(order[i], order[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j) SortByCount(order, counts, lo, j);
    lo = i;
  } while (i < hi);
}

// Puts the most used colours first and drops unused ones, making room for a
// transparent entry.
void OptimiseColourMap(Frame& frame) {
  const size_t n = frame.colourMap.size();
  if (n <= 1) return;
  std::vector<uint64_t> counts(n, 0);
  for (uint8_t index : frame.indices) ++counts[index];
  std::vector<int> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
  SortByCount(order, counts, 0, static_cast<int>(n) - 1);
  bool changed = false;
  for (size_t i = 0; i < n; ++i) changed |= order[i] != static_cast<int>(i);
  if (changed) {
    uint8_t remap[256] = {};
    std::vector<Rgb> map(n);
    size_t used = 0;
    for (size_t j = 0; j < n; ++j) {
      remap[order[j]] = static_cast<uint8_t>(j);
      map[j] = frame.colourMap[order[j]];
      if (counts[order[j]] != 0) ++used;
    }
    for (uint8_t& index : frame.indices) index = remap[index];
    map.resize(used);
    frame.colourMap = std::move(map);
  }
  frame.sorted = true;
}

void AddTransparency(const Bitmap& bitmap, Frame& frame) {
  OptimiseColourMap(frame);
  const size_t n = frame.colourMap.size();
  if (n < 1 || n >= 256) return;
  const Rgb key = bitmap.transparentColour();
  const auto index = static_cast<uint8_t>(n);
  bool any = false;
  std::vector<uint8_t> bgr(static_cast<size_t>(bitmap.width()) * 3);
  const int w = bitmap.width();
  for (int y = 0; y < bitmap.height(); ++y) {
    RowToBgr24(bitmap, y, bgr.data());
    uint8_t* out = frame.indices.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      if (bgr[3 * x] == key.b && bgr[3 * x + 1] == key.g && bgr[3 * x + 2] == key.r) {
        out[x] = index;
        any = true;
      }
    }
  }
  if (!any) return;
  frame.colourMap.push_back(Rgb{0, 0, 0});
  frame.transparentIndex = index;
}

Frame BuildFrame(const Bitmap& bitmap, GifPaletteMode palette, GifDitherMode dither) {
  Frame frame;
  if (bitmap.empty()) return frame;
  if (bitmap.width() > 65535 || bitmap.height() > 65535) throw ImageError("Image too large for GIF");
  frame.width = bitmap.width();
  frame.height = bitmap.height();
  if (IsPaletteLayout(bitmap.layout())) {
    if (bitmap.palette().size() > 256) throw ImageError("Color table too large");
    frame.colourMap = bitmap.palette();
    frame.indices.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    UnpackPaletteBitmap(bitmap, frame);
    // Checked here so that nothing below ever indexes past the map.
    const size_t count = frame.colourMap.size();
    for (uint8_t index : frame.indices)
      if (index >= count) ColourNotInTable();
  } else {
    PaletteImage reduced = ReduceToPaletteCopy(bitmap, palette, dither);
    frame.colourMap.assign(reduced.colorTable.begin(), reduced.colorTable.end());
    frame.indices = std::move(reduced.indices);
  }
  if (bitmap.transparent()) AddTransparency(bitmap, frame);
  return frame;
}

// ---------------------------------------------------------------------------
// Code output: codes packed least significant bit first, bytes cut into data
// sub-blocks of at most 255 bytes.

class CodeWriter {
 public:
  explicit CodeWriter(std::vector<uint8_t>& out) : out_(out) {}

  void Put(int code, int width) {
    accumulator_ |= static_cast<uint64_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      PutByte(static_cast<uint8_t>(accumulator_));
      accumulator_ >>= 8;
      bits_ -= 8;
    }
  }

  // Writes the last partial byte, the last sub-block and the zero terminator.
  void Finish() {
    if (bits_ > 0) PutByte(static_cast<uint8_t>(accumulator_));
    accumulator_ = 0;
    bits_ = 0;
    FlushBlock();
    out_.push_back(0);
  }

 private:
  void PutByte(uint8_t b) {
    block_[blockSize_++] = b;
    if (blockSize_ == 255) FlushBlock();
  }
  void FlushBlock() {
    if (blockSize_ == 0) return;
    out_.push_back(static_cast<uint8_t>(blockSize_));
    out_.insert(out_.end(), block_, block_ + blockSize_);
    blockSize_ = 0;
  }

  std::vector<uint8_t>& out_;
  uint64_t accumulator_ = 0;
  int bits_ = 0;
  uint8_t block_[256] = {};
  int blockSize_ = 0;
};

// Dictionary of (prefix code, pixel) pairs: open addressing, cleared in one go.
class LzwDictionary {
 public:
  LzwDictionary() : keys_(kSlots, 0), codes_(kSlots, 0) {}

  void Clear() { std::fill(keys_.begin(), keys_.end(), 0u); }

  // Returns the code of the pair or -1.
  int Find(int prefix, int pixel) const {
    const uint32_t key = Key(prefix, pixel);
    for (uint32_t slot = Hash(key);; slot = (slot + 1) & (kSlots - 1)) {
      if (keys_[slot] == key) return codes_[slot];
      if (keys_[slot] == 0) return -1;
    }
  }

  void Add(int prefix, int pixel, int code) {
    const uint32_t key = Key(prefix, pixel);
    uint32_t slot = Hash(key);
    while (keys_[slot] != 0) slot = (slot + 1) & (kSlots - 1);
    keys_[slot] = key;
    codes_[slot] = static_cast<uint16_t>(code);
  }

 private:
  static constexpr uint32_t kSlots = 8192;  // at most 4096 entries: load stays below one half
  static uint32_t Key(int prefix, int pixel) { return ((static_cast<uint32_t>(prefix) << 8) | pixel) + 1; }
  static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 19; }

  std::vector<uint32_t> keys_;
  std::vector<uint16_t> codes_;
};

void EncodeLzw(const std::vector<uint8_t>& pixels, int minCodeSize, std::vector<uint8_t>& out) {
  out.push_back(static_cast<uint8_t>(minCodeSize));
  CodeWriter writer(out);
  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;
  const int firstFree = clearCode + 2;
  int nextFree = firstFree;
  int width = minCodeSize + 1;
  int limit = (1 << width) - 1;
  LzwDictionary dictionary;

  auto emit = [&](int code) {
    writer.Put(code, width);
    if (nextFree > limit) {
      ++width;
      limit = width >= 12 ? 4096 : (1 << width) - 1;
    }
  };

  emit(clearCode);
  int prefix = pixels[0];
  const size_t n = pixels.size();
  for (size_t i = 1; i < n; ++i) {
    const int p = pixels[i];
    const int code = dictionary.Find(prefix, p);
    if (code >= 0) {
      prefix = code;
      continue;
    }
    emit(prefix);
    if (nextFree < 4095) {
      dictionary.Add(prefix, p, nextFree++);
    } else {
      writer.Put(clearCode, width);
      dictionary.Clear();
      nextFree = firstFree;
      width = minCodeSize + 1;
      limit = (1 << width) - 1;
    }
    prefix = p;
  }
  emit(prefix);
  emit(endCode);
  writer.Finish();
}

// Smallest k with k(k+1) >= 2r.
int64_t TriangleSide(int64_t r) {
  if (r <= 0) return 0;
  int64_t hi = 1;
  while (hi * (hi + 1) < 2 * r) hi *= 2;
  int64_t lo = hi / 2;
  while (lo < hi) {
    const int64_t mid = (lo + hi) / 2;
    if (mid * (mid + 1) >= 2 * r) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// Codes needed for a run of n pixels when run codes up to m are built anew.
int64_t TriangleCost(int64_t n, int64_t m) {
  const int64_t t = m * (m + 1) / 2;
  int64_t cost = m * (n / t);
  const int64_t r = n % t;
  if (r > 0) cost += TriangleSide(r);
  return cost;
}

// Run-length coding into codes a GIF LZW decoder reads: single pixels, and the
// codes a decoder builds for runs of one colour.
class RleEncoder {
 public:
  RleEncoder(int minCodeSize, CodeWriter& writer)
      : writer_(writer),
        minCodeSize_(minCodeSize),
        clearCode_(1 << minCodeSize),
        endCode_(clearCode_ + 1),
        base_(clearCode_ + 2),
        outBumpInit_(clearCode_ - 1),
        outClearInit_(minCodeSize <= 3 ? 9 : clearCode_ - 2),
        maxCodes_(4095 - base_),
        width_(minCodeSize + 1) {}

  void Encode(const std::vector<uint8_t>& pixels) {
    Clear();
    const size_t n = pixels.size();
    size_t i = 0;
    while (i < n) {
      const int p = pixels[i];
      size_t j = i + 1;
      while (j < n && pixels[j] == p) ++j;
      Flush(static_cast<int64_t>(j - i), p);
      i = j;
    }
    writer_.Put(endCode_, width_);
    writer_.Finish();
  }

 private:
  void Clear() {
    writer_.Put(clearCode_, width_);
    outBump_ = outBumpInit_;
    outClear_ = outClearInit_;
    outCount_ = 0;
    tableMax_ = 0;
    width_ = minCodeSize_ + 1;
    justCleared_ = true;
  }

  void Plain(int code) {
    justCleared_ = false;
    writer_.Put(code, width_);
    ++outCount_;
    if (outCount_ >= outBump_) {
      ++width_;
      outBump_ += int64_t{1} << (width_ - 1);
    }
    if (outCount_ >= outClear_) Clear();
  }

  void RestoreOutClear() {
    outClear_ = outClearInit_;
    if (outCount_ >= outClear_) Clear();
  }

  void RunFromClear(int64_t n, int p) {
    outClear_ = maxCodes_;
    tablePixel_ = p;
    int64_t k = 1;
    while (n > 0) {
      if (k == 1) {
        tableMax_ = 1;
        Plain(p);
        n -= 1;
      } else if (n >= k) {
        tableMax_ = k;
        Plain(static_cast<int>(base_ + k - 2));
        n -= k;
      } else {
        tableMax_ += 1;
        Plain(n == 1 ? p : static_cast<int>(base_ + n - 2));
        n = 0;
      }
      k = outCount_ == 0 ? 1 : k + 1;
    }
    RestoreOutClear();
  }

  void Flush(int64_t n, int p) {
    if (n == 1) {
      Plain(p);
    } else if (justCleared_) {
      RunFromClear(n, p);
    } else if (tableMax_ < 2 || tablePixel_ != p) {
      if (TriangleCost(n, maxCodes_) + 1 < n) {
        Clear();
        RunFromClear(n, p);
      } else {
        for (int64_t i = 0; i < n; ++i) Plain(p);
      }
    } else {
      int64_t reps = n / tableMax_;
      int64_t left = n % tableMax_;
      int64_t extra = left > 0 ? 1 : 0;
      if (outCount_ + reps + extra > maxCodes_) {
        reps = maxCodes_ - outCount_;
        left = n - reps * tableMax_;
        extra = TriangleCost(left, maxCodes_) + 1;
      }
      if (TriangleCost(n, maxCodes_) + 1 < reps + extra) {
        Clear();
        RunFromClear(n, p);
      } else {
        outClear_ = maxCodes_;
        const int runCode = static_cast<int>(base_ + tableMax_ - 2);
        for (int64_t i = 0; i < reps; ++i) Plain(runCode);
        if (left > 0) {
          if (justCleared_) RunFromClear(left, p);
          else if (left == 1) Plain(p);
          else Plain(static_cast<int>(base_ + left - 2));
        }
        RestoreOutClear();
      }
    }
  }

  CodeWriter& writer_;
  const int minCodeSize_;
  const int clearCode_;
  const int endCode_;
  const int64_t base_;
  const int64_t outBumpInit_;
  const int64_t outClearInit_;
  const int64_t maxCodes_;
  int width_;
  int64_t outCount_ = 0;
  int64_t outBump_ = 0;
  int64_t outClear_ = 0;
  int64_t tableMax_ = 0;
  int tablePixel_ = -1;
  bool justCleared_ = false;
};

void EncodeRle(const std::vector<uint8_t>& pixels, int minCodeSize, std::vector<uint8_t>& out) {
  out.push_back(static_cast<uint8_t>(minCodeSize));
  CodeWriter writer(out);
  RleEncoder encoder(minCodeSize, writer);
  encoder.Encode(pixels);
}

void PutU16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

std::vector<uint8_t> WriteStream(const Frame& frame, GifCompression compression) {
  const bool empty = frame.width == 0 || frame.height == 0;
  const bool v89 = !empty && (frame.transparentIndex >= 0 || frame.sorted);
  const char* signature = v89 ? "GIF89a" : "GIF87a";
  std::vector<uint8_t> out(signature, signature + 6);
  if (empty) {
    PutU16(out, 0);
    PutU16(out, 0);
    out.push_back(0x77);
    out.push_back(0);
    out.push_back(0);
    out.push_back(0x3B);
    return out;
  }

  const int bits = BitsFor(frame.colourMap.size());
  out.reserve(13 + 8 + 10 + 3 * (size_t{1} << bits) + frame.indices.size() / 2 + 64);
  PutU16(out, frame.width);
  PutU16(out, frame.height);
  out.push_back(static_cast<uint8_t>(((bits - 1) << 4) | (bits - 1)));
  out.push_back(0);
  out.push_back(0);

  if (frame.transparentIndex >= 0) {
    const uint8_t gce[8] = {0x21, 0xF9, 4, 0x01, 0, 0, static_cast<uint8_t>(frame.transparentIndex), 0};
    out.insert(out.end(), gce, gce + 8);
  }

  out.push_back(0x2C);
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, frame.width);
  PutU16(out, frame.height);
  out.push_back(static_cast<uint8_t>(0x80 | (frame.sorted ? 0x20 : 0) | (bits - 1)));

  const size_t tableEntries = size_t{1} << bits;
  for (size_t i = 0; i < tableEntries; ++i) {
    const Rgb c = i < frame.colourMap.size() ? frame.colourMap[i] : Rgb{};
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }

  const size_t count = frame.colourMap.size();
  for (uint8_t index : frame.indices)
    if (index >= count) ColourNotInTable();
  const int minCodeSize = std::max(2, bits);
  if (compression == GifCompression::Rle) EncodeRle(frame.indices, minCodeSize, out);
  else EncodeLzw(frame.indices, minCodeSize, out);
  out.push_back(0x3B);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeGif(const Bitmap& bitmap, GifPaletteMode palette, GifDitherMode dither,
                               GifCompression compression) {
  const Frame frame = BuildFrame(bitmap, palette, dither);
  return WriteStream(frame, compression);
}

}  // namespace dravonel
