#include "formats/PspReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <vector>

#include "formats/ZlibInflate.h"
#include "platform/ByteCursor.h"
#include "platform/CheckedSize.h"
#include "platform/ImageError.h"

namespace dravonel {
namespace {

constexpr const char* kInvalidFormat = "Cannot load image. Invalid or unexpected PSP image format.";
constexpr const char* kInvalidColour = "Invalid color format in PSP file.";

[[noreturn]] void Invalid(ImageErrorKind kind = ImageErrorKind::Corrupt) { throw ImageError(kind, kInvalidFormat); }

constexpr char kSignature[] = "Paint Shop Pro Image File";
constexpr size_t kFileHeaderSize = 36;  // 32-byte signature field, major and minor version

enum BlockId : uint16_t {
  kImageBlock = 0,
  kColourBlock = 2,
  kLayerStartBlock = 3,
  kLayerBlock = 4,
  kChannelBlock = 5,
};

enum Compression : uint16_t { kNone = 0, kRle = 1, kLz77 = 2 };

enum BitmapType : uint16_t { kImageBitmap = 0, kTransparencyMask = 1 };

// One block: header "~BK\0", id, (version 3 only) initial chunk length, total length.
struct Block {
  uint16_t id = 0;
  size_t data = 0;     // first byte after the header
  size_t end = 0;      // one past the block's last byte
  size_t initial = 0;  // version 3: length of the block's initial data chunk
};

class PspDecoder {
 public:
  PspDecoder(std::span<const uint8_t> data, const DecodeLimits& limits)
      : in_(data, ByteOrder::Little, kInvalidFormat), limits_(limits) {}
  Bitmap Decode();

 private:
  std::optional<Block> ReadBlock(size_t at, size_t limit) const;
  // Where a block's fields start and where what follows its first chunk starts.
  size_t FieldsOf(const Block& b) const { return v3_ ? b.data : b.data + 4; }
  size_t AfterChunk(const Block& b) const {
    const size_t size = v3_ ? b.initial : in_.u32At(b.data);
    if (size > b.end - b.data) Invalid();
    return b.data + size;
  }
  void ReadAttributes(const Block& b);
  void ReadPalette(const Block& b);
  bool ReadLayer(const Block& b);
  std::vector<uint8_t> ReadChannel(size_t at, uint32_t length, size_t rowBytes, uint32_t rows) const;

  ByteCursor in_;
  const DecodeLimits& limits_;
  bool v3_ = false;
  int32_t width_ = 0, height_ = 0;
  uint16_t compression_ = kNone;
  uint16_t depth_ = 0;
  bool grey_ = false;
  bool haveAttributes_ = false;
  std::vector<Rgb> palette_;
  Bitmap result_;
};

std::optional<Block> PspDecoder::ReadBlock(size_t at, size_t limit) const {
  const size_t header = v3_ ? 14 : 10;
  if (at > limit || limit - at < header) return std::nullopt;
  if (std::memcmp(in_.data().data() + at, "~BK\0", 4) != 0) return std::nullopt;
  Block b;
  b.id = in_.u16At(at + 4);
  b.initial = v3_ ? in_.u32At(at + 6) : 0;
  const uint32_t total = in_.u32At(at + (v3_ ? 10 : 6));
  b.data = at + header;
  if (total > limit - b.data || b.initial > total) Invalid();
  b.end = b.data + total;
  return b;
}

void PspDecoder::ReadAttributes(const Block& b) {
  const size_t f = FieldsOf(b);
  if (f + 38 > b.end) Invalid();
  width_ = static_cast<int32_t>(in_.u32At(f));
  height_ = static_cast<int32_t>(in_.u32At(f + 4));
  compression_ = in_.u16At(f + 17);
  depth_ = in_.u16At(f + 19);
  grey_ = in_.u8At(f + 27) != 0;
  if (width_ <= 0 || height_ <= 0) Invalid();
  if (depth_ != 1 && depth_ != 4 && depth_ != 8 && depth_ != 24) throw ImageError(ImageErrorKind::Unsupported, kInvalidColour);
  if (compression_ > kLz77) Invalid();
  const PixelLayout layout = depth_ == 24 ? PixelLayout::Bits32 : PixelLayout::Bits8;
  // The picture is blank but for its first raster layer: a canvas larger than
  // the whole file could code at deflate's best ratio is refused before it is made.
  if (SaturatingMul(width_, height_) > SaturatingMul(in_.size(), 1032) + 64) Invalid(ImageErrorKind::Truncated);
  limits_.CheckPicture(width_, height_, layout, kInvalidFormat);
  haveAttributes_ = true;
}

void PspDecoder::ReadPalette(const Block& b) {
  const size_t f = FieldsOf(b);
  const uint32_t count = in_.u32At(f);
  const size_t entries = v3_ ? f + 4 : AfterChunk(b);
  if (count > 256 || entries + size_t{count} * 4 > b.end) Invalid();
  palette_.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = entries + size_t{i} * 4;  // blue, green, red, reserved
    palette_.push_back(Rgb{in_.u8At(e + 2), in_.u8At(e + 1), in_.u8At(e)});
  }
}

// Channel data, decompressed to rows of rowBytes.  Uncompressed rows are padded
// to 4 bytes when the stored data has room for the padding.
std::vector<uint8_t> PspDecoder::ReadChannel(size_t at, uint32_t length, size_t rowBytes, uint32_t rows) const {
  const uint8_t* src = in_.bytesAt(at, length).data();
  const uint8_t* end = src + length;
  const uint64_t need = uint64_t{rowBytes} * rows;
  // Refuse sizes the stored data cannot expand to before allocating.
  const uint64_t factor = compression_ == kNone ? 1 : compression_ == kRle ? 127 : 1032;
  if (need > uint64_t{length} * factor + 64) Invalid(ImageErrorKind::Truncated);
  std::vector<uint8_t> out(static_cast<size_t>(need));
  switch (compression_) {
    case kNone: {
      const size_t padded = (rowBytes + 3) / 4 * 4;
      const size_t stride = uint64_t{padded} * rows <= length ? padded : rowBytes;
      if (uint64_t{stride} * (rows - 1) + rowBytes > length) Invalid();
      for (uint32_t y = 0; y < rows; ++y) std::memcpy(out.data() + size_t{y} * rowBytes, src + size_t{y} * stride, rowBytes);
      break;
    }
    case kRle: {
      // A count byte above 128 repeats the next byte count - 128 times; any
      // other count copies that many bytes.
      size_t done = 0;
      while (done < out.size()) {
        if (src >= end) Invalid();
        const unsigned n = *src++;
        if (n > 128) {
          if (src >= end) Invalid();
          const size_t count = std::min<size_t>(n - 128, out.size() - done);
          std::memset(out.data() + done, *src++, count);
          done += count;
        } else {
          if (static_cast<size_t>(end - src) < n) Invalid();
          const size_t count = std::min<size_t>(n, out.size() - done);
          std::memcpy(out.data() + done, src, count);
          src += n;
          done += count;
        }
      }
      break;
    }
    case kLz77:
      if (!InflateExactly(src, length, out.data(), out.size())) Invalid();
      break;
  }
  return out;
}

bool PspDecoder::ReadLayer(const Block& layer) {
  // Layer information chunk: name, type, image rectangle, saved image rectangle.
  const size_t f = FieldsOf(layer);
  size_t p;
  if (v3_) {
    p = f + 256;  // fixed 256-byte name
  } else {
    p = f + 2 + in_.u16At(f);
  }
  const uint8_t type = in_.u8At(p);
  // Version 3: 0 normal, 1 floating selection.  Later: 1 raster, 2 floating raster.
  const bool raster = v3_ ? type <= 1 : type == 1 || type == 2;
  if (!raster) return false;
  int32_t rect[4], saved[4];
  for (int i = 0; i < 4; ++i) {
    rect[i] = static_cast<int32_t>(in_.u32At(p + 1 + 4 * i));
    saved[i] = static_cast<int32_t>(in_.u32At(p + 17 + 4 * i));
  }
  const int64_t lw = int64_t{saved[2]} - saved[0], lh = int64_t{saved[3]} - saved[1];
  if (lw <= 0 || lh <= 0) Invalid();
  // The channels kept while the layer is drawn: up to four planes of its size.
  limits_.CheckScratch(SaturatingMul(PaddedRowBytes(static_cast<uint64_t>(lw), depth_ == 24 ? 8 : depth_, 1),
                                     static_cast<uint64_t>(lh), 4),
                       kInvalidFormat);
  const int64_t left = int64_t{rect[0]} + saved[0], top = int64_t{rect[1]} + saved[1];

  const size_t bits = depth_ == 24 ? 8 : depth_;
  const size_t rowBytes = static_cast<size_t>((lw * static_cast<int64_t>(bits) + 7) / 8);
  std::vector<uint8_t> channels[4];  // red, green, blue (or the one composite channel), transparency
  int channelCount = 0;

  for (size_t at = AfterChunk(layer); at < layer.end;) {
    const auto sub = ReadBlock(at, layer.end);
    if (!sub) {
      // Version 4 and later: the bitmap chunk (size, bitmap count, channel count).
      const uint32_t size = in_.u32At(at);
      if (size < 4 || size > layer.end - at) Invalid();
      at += size;
      continue;
    }
    at = sub->end;
    if (sub->id != kChannelBlock) continue;
    const size_t cf = FieldsOf(*sub);
    const uint32_t compressed = in_.u32At(cf);
    const uint16_t bitmapType = in_.u16At(cf + 8);
    const uint16_t channelType = in_.u16At(cf + 10);
    const size_t payload = v3_ ? sub->data + sub->initial : AfterChunk(*sub);
    if (payload > sub->end || compressed > sub->end - payload) Invalid();
    ++channelCount;
    int slot = -1;
    if (bitmapType == kImageBitmap) {
      slot = depth_ == 24 ? (channelType >= 1 && channelType <= 3 ? channelType - 1 : -1) : (channelType == 0 ? 0 : -1);
    } else if (bitmapType == kTransparencyMask) {
      slot = 3;
    }
    if (slot < 0 || !channels[slot].empty()) continue;
    channels[slot] = ReadChannel(payload, compressed, slot == 3 ? static_cast<size_t>(lw) : rowBytes,
                                 static_cast<uint32_t>(lh));
  }

  const bool colour = depth_ == 24;
  if (channels[0].empty() || (colour && (channels[1].empty() || channels[2].empty()))) Invalid();
  const bool four = colour && channelCount >= 4;

  const PixelLayout layout = colour ? (four ? PixelLayout::Bits32 : PixelLayout::Bits24)
                             : depth_ == 1 ? PixelLayout::Bits1
                             : depth_ == 4 ? PixelLayout::Bits4
                                           : PixelLayout::Bits8;
  result_ = Bitmap(width_, height_, layout, Bitmap::Fill::Zero);
  result_.setHasAlpha(four);
  if (!colour) {
    const size_t levels = size_t{1} << depth_;
    std::vector<Rgb> palette;
    if (grey_ || palette_.empty()) {
      for (size_t i = 0; i < levels; ++i) {
        const uint8_t v = static_cast<uint8_t>(i * 255 / (levels - 1));
        palette.push_back(Rgb{v, v, v});
      }
    } else {
      palette.assign(palette_.begin(), palette_.begin() + std::min(levels, palette_.size()));
    }
    result_.setPalette(std::move(palette));
  }
  const int px = four ? 4 : 3;
  // Only the part of the layer that lies on the picture is visited.
  const int64_t yFrom = std::max<int64_t>(0, -top), yTo = std::min<int64_t>(lh, int64_t{height_} - top);
  const int64_t xFrom = std::max<int64_t>(0, -left), xTo = std::min<int64_t>(lw, int64_t{width_} - left);
  for (int64_t y = yFrom; y < yTo; ++y) {
    const int64_t ty = top + y;
    uint8_t* out = result_.row(static_cast<int>(ty));
    for (int64_t x = xFrom; x < xTo; ++x) {
      const int64_t tx = left + x;
      if (colour) {
        const size_t i = static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x);
        uint8_t* d = out + static_cast<size_t>(tx) * px;
        d[0] = channels[2][i];
        d[1] = channels[1][i];
        d[2] = channels[0][i];
        if (four) d[3] = channels[3].empty() ? 255 : channels[3][static_cast<size_t>(y) * lw + x];
        continue;
      }
      const uint8_t* row = channels[0].data() + static_cast<size_t>(y) * rowBytes;
      unsigned v;
      switch (depth_) {
        case 1: v = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 4: v = (x & 1) ? row[x >> 1] & 0xF : row[x >> 1] >> 4; break;
        default: v = row[x]; break;
      }
      result_.setIndex(static_cast<int>(tx), static_cast<int>(ty), static_cast<int>(v));
    }
  }
  return true;
}

Bitmap PspDecoder::Decode() {
  if (in_.size() < kFileHeaderSize) Invalid();
  for (size_t i = 0; i < sizeof kSignature - 1; ++i) {
    if (std::tolower(in_.u8At(i)) != std::tolower(static_cast<unsigned char>(kSignature[i]))) Invalid();
  }
  const uint16_t major = in_.u16At(32);
  if (major < 3) Invalid();
  v3_ = major == 3;

  for (size_t at = kFileHeaderSize; at < in_.size();) {
    const auto block = ReadBlock(at, in_.size());
    if (!block) break;
    at = block->end;
    switch (block->id) {
      case kImageBlock:
        ReadAttributes(*block);
        break;
      case kColourBlock:
        ReadPalette(*block);
        break;
      case kLayerStartBlock: {
        if (!haveAttributes_) Invalid();
        for (size_t l = block->data + (v3_ ? block->initial : 0); l < block->end;) {
          const auto layer = ReadBlock(l, block->end);
          if (!layer) break;
          l = layer->end;
          if (layer->id == kLayerBlock && ReadLayer(*layer)) return std::move(result_);
        }
        Invalid();  // no raster layer
      }
      default:
        break;
    }
  }
  Invalid();
}

}  // namespace

Bitmap ReadPsp(std::span<const uint8_t> data, const DecodeLimits& limits) {
  PspDecoder decoder(data, limits);
  return decoder.Decode();
}

}  // namespace dravonel
