#include "formats/GifReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/CheckedSize.h"
#include "platform/ImageError.h"

namespace dravonel {
namespace {

const char kBadSignature[] = "Invalid GIF signature";
const char kUnderRun[] = "Decoder bit buffer under-run";
const char kBadCode[] = "Circular decoder table entry";
// Warnings: the file is damaged, but the first frame is decoded.
const char kNoTrailer[] = "GIF file ends without its trailer";
const char kCutShort[] = "Premature end of GIF file";
const char kUnknownBlock[] = "Unknown block in GIF file";
const char kFrameCutShort[] = "GIF image data end before the frame is full";

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::vector<Rgb> table;
  int minCodeSize = 0;
  std::vector<uint8_t> lzw;  // the image's sub-blocks joined
};

std::vector<Rgb> ReadColourTable(std::span<const uint8_t> data, size_t& pos, int sizeField) {
  const size_t count = size_t{1} << (sizeField + 1);
  if (data.size() - pos < count * 3) throw ImageError(ImageErrorKind::Truncated, kUnderRun);
  std::vector<Rgb> table(count);
  for (size_t i = 0; i < count; ++i, pos += 3) table[i] = {data[pos], data[pos + 1], data[pos + 2]};
  return table;
}

// Skips a chain of data sub-blocks; false when the data ends inside it.
bool SkipSubBlocks(std::span<const uint8_t> data, size_t& pos) {
  while (pos < data.size()) {
    const size_t length = data[pos++];
    if (length == 0) return true;
    if (data.size() - pos < length) return false;
    pos += length;
  }
  return false;
}

// Receives the rows of a frame in storage order and places them, undoing interlacing.
class RowPlacer {
 public:
  RowPlacer(int height, bool interlaced) : height_(height), interlaced_(interlaced) {}
  // The frame row the next decoded row belongs to.
  int next() {
    const int y = y_;
    if (!interlaced_) {
      ++y_;
    } else {
      static constexpr int kStart[4] = {0, 4, 2, 1};
      static constexpr int kStep[4] = {8, 8, 4, 2};
      y_ += kStep[pass_];
      while (y_ >= height_ && pass_ < 3) {
        ++pass_;
        y_ = kStart[pass_];
      }
    }
    return y;
  }

 private:
  int height_;
  bool interlaced_;
  int pass_ = 0;
  int y_ = 0;
};

// Decodes the frame's LZW data row by row; sink(y, indices) receives each row.
// Returns the highest index seen.
template <typename Sink>
int DecodeLzw(const Frame& frame, std::string* warning, Sink&& sink) {
  const int minCodeSize = frame.minCodeSize;
  // Sizes above 8 are legal LZW but only indices below 256 can be pixels.
  if (minCodeSize < 1 || minCodeSize > 11) throw ImageError(kBadCode);
  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;

  std::array<uint16_t, 4096> prefix{};
  std::array<uint8_t, 4096> suffix{};
  std::array<uint8_t, 4097> stack{};
  for (int i = 0; i < std::min(clearCode, 256); ++i) suffix[i] = static_cast<uint8_t>(i);

  std::vector<uint8_t> row(static_cast<size_t>(frame.width));
  RowPlacer placer(frame.height, frame.interlaced);
  size_t x = 0;
  int rowsLeft = frame.height;
  int maxIndex = 0;

  const uint8_t* in = frame.lzw.data();
  const uint8_t* const inEnd = in + frame.lzw.size();
  uint32_t bits = 0;
  int bitCount = 0;

  int codeSize = minCodeSize + 1;
  int available = clearCode + 2;
  int oldCode = -1;
  uint8_t firstByte = 0;

  while (rowsLeft > 0) {
    while (bitCount < codeSize) {
      if (in == inEnd) throw ImageError(ImageErrorKind::Truncated, kUnderRun);
      bits |= static_cast<uint32_t>(*in++) << bitCount;
      bitCount += 8;
    }
    int code = static_cast<int>(bits & ((1u << codeSize) - 1));
    bits >>= codeSize;
    bitCount -= codeSize;

    if (code == clearCode) {
      codeSize = minCodeSize + 1;
      available = clearCode + 2;
      oldCode = -1;
      continue;
    }
    if (code == endCode) break;
    if (code > 255 && code < clearCode) throw ImageError(kBadCode);

    size_t depth = 0;
    if (oldCode < 0) {
      if (code >= clearCode) throw ImageError(kBadCode);
      firstByte = static_cast<uint8_t>(code);
      stack[depth++] = firstByte;
    } else {
      if (code > available || (code == available && available >= 4096)) throw ImageError(kBadCode);
      const int inCode = code;
      if (code == available) {
        stack[depth++] = firstByte;
        code = oldCode;
      }
      // Each entry's prefix is an older entry, so this walk always ends.
      while (code > endCode) {
        stack[depth++] = suffix[code];
        code = prefix[code];
      }
      firstByte = static_cast<uint8_t>(code);
      stack[depth++] = firstByte;
      if (available < 4096) {
        prefix[available] = static_cast<uint16_t>(oldCode);
        suffix[available] = firstByte;
        ++available;
        if (available == (1 << codeSize) && codeSize < 12) ++codeSize;
      }
      code = inCode;
    }
    oldCode = code;

    while (depth > 0 && rowsLeft > 0) {
      const uint8_t index = stack[--depth];
      maxIndex = std::max<int>(maxIndex, index);
      row[x++] = index;
      if (x == row.size()) {
        sink(placer.next(), row.data());
        x = 0;
        --rowsLeft;
      }
    }
  }
  // An early end code leaves the rest of the frame at index 0.
  if (rowsLeft > 0) {
    NoteDecodeWarning(warning, kFrameCutShort);
    std::fill(row.begin() + static_cast<ptrdiff_t>(x), row.end(), 0);
    sink(placer.next(), row.data());
    std::fill(row.begin(), row.end(), 0);
    while (--rowsLeft > 0) sink(placer.next(), row.data());
  }
  return maxIndex;
}

}  // namespace

Bitmap ReadGif(std::span<const uint8_t> data, const DecodeLimits& limits, std::string* warning) {
  size_t pos;
  if (data.size() >= 3 && std::memcmp(data.data(), "GIF", 3) == 0) {
    pos = 0;
  } else if (data.size() >= 7 && std::memcmp(data.data() + 4, "GIF", 3) == 0) {
    pos = 4;
  } else {
    throw ImageError(kBadSignature);
  }
  if (data.size() - pos < 13) throw ImageError(ImageErrorKind::Truncated, kBadSignature);
  const int screenWidth = LoadLe16(data, pos + 6);
  const int screenHeight = LoadLe16(data, pos + 8);
  const uint8_t screenFlags = data[pos + 10];
  pos += 13;
  std::vector<Rgb> globalTable;
  if (screenFlags & 0x80) globalTable = ReadColourTable(data, pos, screenFlags & 7);

  Frame first;
  std::optional<uint8_t> transparentIndex;
  bool haveFrame = false;
  bool parsing = true;
  // Why parsing stopped short of the trailer, if it did.
  const char* damage = kNoTrailer;
  while (parsing && pos < data.size()) {
    const uint8_t introducer = data[pos++];
    switch (introducer) {
      case 0x00:
        break;
      case 0x21:  // extension: label, then sub-blocks
        if (pos >= data.size()) {
          parsing = false;
          damage = kCutShort;
          break;
        }
        // A graphic control extension before the first image says which
        // index, if any, is transparent in it.
        if (!haveFrame && data[pos] == 0xF9 && data.size() - pos >= 6 && data[pos + 1] == 4) {
          transparentIndex = (data[pos + 2] & 1) != 0 ? std::optional<uint8_t>(data[pos + 5]) : std::nullopt;
        }
        ++pos;
        parsing = SkipSubBlocks(data, pos);
        if (!parsing) damage = kCutShort;
        break;
      case 0x2C: {
        if (haveFrame) {
          // Later frames are only walked over; one cut short ends the file.
          if (data.size() - pos < 9) {
            parsing = false;
            damage = kCutShort;
            break;
          }
          const uint8_t flags = data[pos + 8];
          pos += 9;
          if (flags & 0x80) {
            const size_t tableBytes = (size_t{1} << ((flags & 7) + 1)) * 3;
            if (data.size() - pos < tableBytes) {
              parsing = false;
              damage = kCutShort;
              break;
            }
            pos += tableBytes;
          }
          if (pos >= data.size()) {
            parsing = false;
            damage = kCutShort;
            break;
          }
          ++pos;  // minimum code size
          parsing = SkipSubBlocks(data, pos);
          if (!parsing) damage = kCutShort;
          break;
        }
        if (data.size() - pos < 9) throw ImageError(ImageErrorKind::Truncated, kUnderRun);
        first.left = LoadLe16(data, pos);
        first.top = LoadLe16(data, pos + 2);
        first.width = LoadLe16(data, pos + 4);
        first.height = LoadLe16(data, pos + 6);
        const uint8_t flags = data[pos + 8];
        pos += 9;
        first.interlaced = (flags & 0x40) != 0;
        first.table = (flags & 0x80) ? ReadColourTable(data, pos, flags & 7) : globalTable;
        if (pos >= data.size()) throw ImageError(ImageErrorKind::Truncated, kUnderRun);
        first.minCodeSize = data[pos++];
        while (true) {
          if (pos >= data.size()) throw ImageError(ImageErrorKind::Truncated, kUnderRun);
          const size_t length = data[pos++];
          if (length == 0) break;
          if (data.size() - pos < length) throw ImageError(ImageErrorKind::Truncated, kUnderRun);
          first.lzw.insert(first.lzw.end(), data.begin() + static_cast<ptrdiff_t>(pos),
                           data.begin() + static_cast<ptrdiff_t>(pos + length));
          pos += length;
        }
        haveFrame = true;
        break;
      }
      default:  // the trailer, or a block we do not know: the file ends here
        parsing = false;
        damage = introducer == 0x3B ? nullptr : kUnknownBlock;
        break;
    }
  }
  if (damage != nullptr) NoteDecodeWarning(warning, damage);

  if (!haveFrame || screenWidth == 0 || screenHeight == 0) return Bitmap();
  // The logical screen is not backed by data: forty bytes may ask for a 2 GB
  // white canvas.  A screen is taken while the whole file could have coded that
  // many pixels at LZW's best ratio (one 12-bit code, 4096 pixels).
  if (SaturatingMul(screenWidth, screenHeight) > SaturatingMul(data.size(), 8 * 4096) / 12 + 4096)
    throw ImageError(ImageErrorKind::Truncated, kUnderRun);
  if (first.width == 0 || first.height == 0) {
    first.width = screenWidth;
    first.height = screenHeight;
  }
  // One 12-bit code yields at most 4096 pixels: a frame larger than its data
  // can hold is refused before anything is allocated.
  const uint64_t framePixels = SaturatingMul(first.width, first.height);
  if (framePixels > SaturatingMul(first.lzw.size(), 8 * 4096) / 12 + 4096)
    throw ImageError(ImageErrorKind::Truncated, kUnderRun);

  std::vector<Rgb> palette = first.table;
  if (first.width == screenWidth && first.height == screenHeight) {
    limits.CheckPicture(screenWidth, screenHeight, PixelLayout::Bits8, kUnderRun);
    Bitmap picture(screenWidth, screenHeight, PixelLayout::Bits8, Bitmap::Fill::Zero);
    bool keyUsed = false;
    const int maxIndex = DecodeLzw(first, warning, [&](int y, const uint8_t* indices) {
      std::memcpy(picture.row(y), indices, static_cast<size_t>(screenWidth));
      if (transparentIndex && !keyUsed) {
        keyUsed = std::memchr(indices, *transparentIndex, static_cast<size_t>(screenWidth)) != nullptr;
      }
    });
    if (palette.size() <= static_cast<size_t>(maxIndex)) palette.resize(static_cast<size_t>(maxIndex) + 1);
    if (keyUsed) MarkPaletteKey(picture, palette, *transparentIndex);
    picture.setPalette(std::move(palette));
    return picture;
  }

  limits.CheckPicture(screenWidth, screenHeight, PixelLayout::Bits24, kUnderRun);
  Bitmap picture(screenWidth, screenHeight, PixelLayout::Bits24, Bitmap::Fill::Zero);
  for (int y = 0; y < screenHeight; ++y) std::memset(picture.row(y), 0xFF, static_cast<size_t>(screenWidth) * 3);
  palette.resize(256);
  const int visibleWidth = std::max(0, std::min(first.width, screenWidth - first.left));
  DecodeLzw(first, warning, [&](int y, const uint8_t* indices) {
    const int screenY = first.top + y;
    if (screenY >= screenHeight || visibleWidth == 0) return;
    uint8_t* out = picture.row(screenY) + static_cast<size_t>(first.left) * 3;
    for (int x = 0; x < visibleWidth; ++x, out += 3) {
      if (transparentIndex && indices[x] == *transparentIndex) continue;  // the white screen shows through
      const Rgb c = palette[indices[x]];
      out[0] = c.b;
      out[1] = c.g;
      out[2] = c.r;
    }
  });
  return picture;
}

}  // namespace dravonel
