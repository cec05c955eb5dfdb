#include "formats/TiffReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/PackBits.h"
#include "formats/TiffFax.h"
#include "formats/TiffJpeg.h"
#include "formats/ZlibInflate.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedSize.h"
#include "platform/ImageError.h"

namespace dravonel {
namespace {

constexpr const char* kInvalidFormat = "Cannot load image. Invalid or unexpected TIF/TIFF image format.";
constexpr const char* kUnsupportedCompression =
    "Cannot load image. The compression scheme is not supported for TIF/TIFF files.";

[[noreturn]] void Invalid(ImageErrorKind kind = ImageErrorKind::Corrupt) { throw ImageError(kind, kInvalidFormat); }

enum Tag : uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kFillOrder = 266,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kPlanarConfig = 284,
  kT4Options = 292,
  kPredictor = 317,
  kExtraSamples = 338,
  kColourMap = 320,
  kTileWidth = 322,
  kTileLength = 323,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kJpegTables = 347,
  kYCbCrCoefficients = 529,
  kYCbCrSubSampling = 530,
  kReferenceBlackWhite = 532,
};

enum Compression : uint32_t {
  kNone = 1,
  kCcittRle = 2,
  kCcittT4 = 3,
  kJpeg = 7,
  kDeflate = 8,
  kCcittRleWord = 32771,
  kPackBits = 32773,
  kThunderScan = 32809,
  kDeflateOld = 32946,
};

struct Entry {
  uint16_t type = 0;
  uint32_t count = 0;
  size_t valueOffset = 0;  // where the values start in the file
};

size_t TypeSize(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                   // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4; // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;         // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
  }
}

class Directory {
 public:
  explicit Directory(std::span<const uint8_t> data) : data_(data) {
    if (data.size() < 8) Invalid(ImageErrorKind::Truncated);
    if (data[0] == 'I' && data[1] == 'I') {
      order_ = ByteOrder::Little;
    } else if (data[0] == 'M' && data[1] == 'M') {
      order_ = ByteOrder::Big;
    } else {
      Invalid();
    }
    if (U16(2) != 42) Invalid();
    const uint64_t ifd = U32(4);
    if (ifd < 8) Invalid();
    if (ifd + 2 > data.size()) Invalid(ImageErrorKind::Truncated);
    const uint32_t count = U16(static_cast<size_t>(ifd));
    if (ifd + 2 + uint64_t{count} * 12 > data.size()) Invalid(ImageErrorKind::Truncated);
    // The offset of the next directory is never read, but a file that ends
    // inside it has lost its end.
    if (ifd + 2 + uint64_t{count} * 12 + 4 > data.size()) damage_ = "The TIFF file ends inside its directory";
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = static_cast<size_t>(ifd) + 2 + size_t{i} * 12;
      const uint16_t tag = U16(at);
      Entry e;
      e.type = U16(at + 2);
      e.count = U32(at + 4);
      const size_t size = TypeSize(e.type);
      if (size == 0) continue;  // unknown field types are skipped
      const uint64_t bytes = uint64_t{e.count} * size;
      e.valueOffset = bytes <= 4 ? at + 8 : U32(at + 8);
      if (!RangeInside(e.valueOffset, bytes, data.size())) {
        badTags_.push_back(tag);  // refused only if the field is needed
        if (damage_.empty()) damage_ = "The values of TIFF tag " + std::to_string(tag) + " lie outside the file";
        continue;
      }
      entries_.emplace(tag, e);
    }
  }

  bool bigEndian() const { return order_ == ByteOrder::Big; }
  // What the directory shows of a damaged file (it ends inside the directory,
  // values of a field lie outside the file), or "".
  const std::string& damage() const { return damage_; }
  bool has(uint16_t tag) const { return entries_.count(tag) != 0 || IsBad(tag); }

  // Integer values of a field; empty when absent.
  std::vector<uint32_t> Values(uint16_t tag) const {
    if (IsBad(tag)) Invalid();
    auto it = entries_.find(tag);
    if (it == entries_.end()) return {};
    const Entry& e = it->second;
    std::vector<uint32_t> out;
    out.reserve(e.count);
    for (uint32_t i = 0; i < e.count; ++i) {
      switch (e.type) {
        case 1: case 6: case 7: out.push_back(data_[e.valueOffset + i]); break;
        case 3: case 8: out.push_back(U16(e.valueOffset + size_t{i} * 2)); break;
        case 4: case 9: case 13: out.push_back(U32(e.valueOffset + size_t{i} * 4)); break;
        default: Invalid();
      }
    }
    return out;
  }
  uint32_t Value(uint16_t tag, uint32_t fallback) const {
    const auto v = Values(tag);
    return v.empty() ? fallback : v[0];
  }
  std::vector<double> Rationals(uint16_t tag) const {
    if (IsBad(tag)) Invalid();
    auto it = entries_.find(tag);
    if (it == entries_.end()) return {};
    const Entry& e = it->second;
    std::vector<double> out;
    for (uint32_t i = 0; i < e.count; ++i) {
      if (e.type == 5) {
        const uint32_t num = U32(e.valueOffset + size_t{i} * 8), den = U32(e.valueOffset + size_t{i} * 8 + 4);
        out.push_back(den == 0 ? 0.0 : static_cast<double>(num) / den);
      } else if (e.type == 3 || e.type == 4) {
        out.push_back(e.type == 3 ? U16(e.valueOffset + size_t{i} * 2) : U32(e.valueOffset + size_t{i} * 4));
      } else {
        Invalid();
      }
    }
    return out;
  }
  std::span<const uint8_t> Bytes(uint16_t tag) const {
    if (IsBad(tag)) Invalid();
    auto it = entries_.find(tag);
    if (it == entries_.end()) return {};
    return data_.subspan(it->second.valueOffset, uint64_t{it->second.count} * TypeSize(it->second.type));
  }

  uint16_t U16(size_t at) const {
    if (!RangeInside(at, 2, data_.size())) Invalid(ImageErrorKind::Truncated);
    return Load16(data_, at, order_);
  }
  uint32_t U32(size_t at) const {
    if (!RangeInside(at, 4, data_.size())) Invalid(ImageErrorKind::Truncated);
    return Load32(data_, at, order_);
  }

 private:
  bool IsBad(uint16_t tag) const {
    return entries_.count(tag) == 0 && std::find(badTags_.begin(), badTags_.end(), tag) != badTags_.end();
  }

  std::span<const uint8_t> data_;
  ByteOrder order_ = ByteOrder::Little;
  std::map<uint16_t, Entry> entries_;
  std::vector<uint16_t> badTags_;
  std::string damage_;
};

enum class Model { WhiteIsZero, BlackIsZero, Rgb, Palette, Cmyk, YCbCr, Lab };

// ThunderScan 4-bit: a code in the top two bits of each byte.
bool DecodeThunderScan(const uint8_t*& in, const uint8_t* end, uint32_t width, uint8_t* row) {
  static constexpr int kTwoBitDeltas[4] = {0, 1, 0, -1};                  // 2 = no pixel
  static constexpr int kThreeBitDeltas[8] = {0, 1, 2, 3, 0, -3, -2, -1};  // 4 = no pixel
  std::memset(row, 0, (size_t{width} + 1) / 2);
  uint32_t n = 0;
  int last = 0;
  auto put = [&](int v) {
    if (n >= width) return;
    row[n >> 1] |= static_cast<uint8_t>((n & 1) ? v : v << 4);
    ++n;
  };
  while (n < width) {
    if (in >= end) return false;
    const uint8_t code = *in++;
    switch (code & 0xC0) {
      case 0x00:  // run of the last value
        for (int i = code & 0x3F; i > 0 && n < width; --i) put(last);
        break;
      case 0x40:  // three 2-bit deltas
        for (int shift : {4, 2, 0}) {
          const int d = (code >> shift) & 3;
          if (d == 2) continue;
          last = (last + kTwoBitDeltas[d]) & 0xF;
          put(last);
        }
        break;
      case 0x80:  // two 3-bit deltas
        for (int shift : {3, 0}) {
          const int d = (code >> shift) & 7;
          if (d == 4) continue;
          last = (last + kThreeBitDeltas[d]) & 0xF;
          put(last);
        }
        break;
      default:  // raw 4-bit value
        last = code & 0xF;
        put(last);
        break;
    }
  }
  return true;
}

// 16-bit sample or colour-map value to 8 bits, rounded.
uint8_t To8(uint32_t v) { return static_cast<uint8_t>((v * 255u + 32767u) / 65535u); }

uint8_t Clamp255(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(std::lrint(v));
}

// CIE L*a*b* (D65 white) to sRGB.
Rgb LabToRgb(double L, double a, double b) {
  const double fy = (L + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
  auto inv = [](double t) { return t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0); };
  const double X = 0.95047 * inv(fx), Y = inv(fy), Z = 1.08883 * inv(fz);
  double r = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
  double g = -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z;
  double bl = 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z;
  auto gamma = [](double c) {
    c = std::clamp(c, 0.0, 1.0);
    return 255.0 * (c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055);
  };
  return Rgb{Clamp255(gamma(r)), Clamp255(gamma(g)), Clamp255(gamma(bl))};
}

class TiffDecoder {
 public:
  TiffDecoder(std::span<const uint8_t> data, const DecodeLimits& limits, std::string* warning)
      : data_(data), dir_(data), limits_(limits), warning_(warning) {}

  Bitmap Decode();

 private:
  void ReadFields();
  void DecodeStrips(PixelLayout layout);
  void DecodeStrip(size_t stripIndex, std::span<const uint8_t> src, uint8_t* dst, size_t expected, uint32_t rows,
                   size_t rowBytes, int samplesInRow);
  Bitmap Convert();
  void ConvertYCbCr(Bitmap& bmp);

  // One sample of pixel x in a decoded row (sample index s), as stored.
  uint32_t Sample(const uint8_t* row, uint32_t x, int s, int samplesInRow) const {
    const uint64_t index = uint64_t{x} * samplesInRow + s;
    switch (bps_) {
      case 8: return row[index];
      case 16: {
        const uint8_t* p = row + index * 2;
        return Load16({p, 2}, 0, dir_.bigEndian() ? ByteOrder::Big : ByteOrder::Little);
      }
      default: {
        const uint64_t bit = index * bps_;
        const uint32_t byte = row[bit >> 3];
        return (byte >> (8 - bps_ - (bit & 7))) & ((1u << bps_) - 1);
      }
    }
  }
  // A sample scaled to 8 bits.
  uint8_t Sample8(const uint8_t* row, uint32_t x, int s, int samplesInRow) const {
    const uint32_t v = Sample(row, x, s, samplesInRow);
    return bps_ == 16 ? To8(v) : static_cast<uint8_t>(v);
  }
  // What the first extra sample is: 0 (unspecified, or none), associated
  // (premultiplied) or unassociated alpha.
  static constexpr uint32_t kAssociatedAlpha = 1, kUnassociatedAlpha = 2;
  uint32_t AlphaKind() const {
    const auto extra = dir_.Values(kExtraSamples);
    return !extra.empty() && (extra[0] == kAssociatedAlpha || extra[0] == kUnassociatedAlpha) ? extra[0] : 0;
  }
  // A grey picture whose alpha sample hides something becomes 32-bit with its
  // alpha in the fourth byte; an opaque one stays as decoded.
  template <typename SampleOf>
  Bitmap WithGreyAlpha(Bitmap grey, const SampleOf& sample8, bool associated) const {
    bool hidden = false;
    for (uint32_t y = 0; y < height_ && !hidden; ++y) {
      for (uint32_t x = 0; x < width_ && !hidden; ++x) hidden = sample8(y, x, 1) != 255;
    }
    if (!hidden) return grey;
    limits_.CheckPicture(width_, height_, PixelLayout::Bits32, kInvalidFormat);
    Bitmap out(static_cast<int>(width_), static_cast<int>(height_), PixelLayout::Bits32, Bitmap::Fill::Uninitialized);
    for (uint32_t y = 0; y < height_; ++y) {
      uint8_t* o = out.row(static_cast<int>(y));
      for (uint32_t x = 0; x < width_; ++x, o += 4) {
        const uint8_t a = sample8(y, x, 1);
        const Rgb c = grey.pixel(static_cast<int>(x), static_cast<int>(y));
        o[0] = o[1] = o[2] = associated ? Unpremultiply(c.r, a) : c.r;
        o[3] = a;
      }
    }
    out.setHasAlpha(true);
    return out;
  }
  const uint8_t* RowOf(uint32_t y, int plane) const {
    return raw_.data() + (planar_ ? size_t(plane) * planeBytes_ : 0) + size_t{y} * rowBytes_;
  }

  std::span<const uint8_t> data_;
  Directory dir_;
  const DecodeLimits& limits_;
  std::string* warning_;
  uint32_t width_ = 0, height_ = 0;
  uint32_t compression_ = kNone;
  Model model_ = Model::BlackIsZero;
  int bps_ = 1;
  int spp_ = 1;
  bool planar_ = false;
  uint32_t rowsPerStrip_ = 0;
  int predictor_ = 1;
  bool reversedBits_ = false;
  bool fax2D_ = false;
  int subH_ = 1, subV_ = 1;  // YCbCr chroma subsampling of uncompressed-style data
  tiff::JpegColour jpegColour_ = tiff::JpegColour::Other;
  size_t rowBytes_ = 0;    // bytes of one decoded row (of one plane when planar)
  size_t planeBytes_ = 0;  // bytes of one plane
  std::vector<uint8_t> raw_;
};

void TiffDecoder::ReadFields() {
  width_ = dir_.Value(kImageWidth, 0);
  height_ = dir_.Value(kImageLength, 0);
  if (width_ == 0 || height_ == 0 || width_ > 0x7FFFFFFF || height_ > 0x7FFFFFFF) Invalid();

  compression_ = dir_.Value(kCompression, kNone);
  switch (compression_) {
    case kNone: case kCcittRle: case kCcittT4: case kJpeg: case kDeflate: case kDeflateOld:
    case kCcittRleWord: case kPackBits: case kThunderScan:
      break;
    default:
      throw ImageError(ImageErrorKind::Unsupported, kUnsupportedCompression);
  }
  const bool fax = compression_ == kCcittRle || compression_ == kCcittT4 || compression_ == kCcittRleWord;

  spp_ = static_cast<int>(dir_.Value(kSamplesPerPixel, 1));
  if (spp_ < 1 || spp_ > 16) Invalid();
  const auto bits = dir_.Values(kBitsPerSample);
  bps_ = bits.empty() ? 1 : static_cast<int>(bits[0]);
  for (uint32_t b : bits)
    if (static_cast<int>(b) != bps_) Invalid();
  if (bps_ != 1 && bps_ != 2 && bps_ != 4 && bps_ != 8 && bps_ != 16) Invalid();

  const uint32_t photometric = dir_.Value(kPhotometric, fax ? 0 : 1);
  switch (photometric) {
    case 0: model_ = Model::WhiteIsZero; break;
    case 1: model_ = Model::BlackIsZero; break;
    case 2: model_ = Model::Rgb; break;
    case 3: model_ = Model::Palette; break;
    case 5: model_ = Model::Cmyk; break;
    case 6: model_ = Model::YCbCr; break;
    case 8: model_ = Model::Lab; break;
    default: Invalid();
  }
  planar_ = dir_.Value(kPlanarConfig, 1) == 2 && spp_ > 1;

  switch (model_) {
    case Model::WhiteIsZero:
    case Model::BlackIsZero:
      break;
    case Model::Palette:
      if (bps_ > 8) Invalid();
      break;
    case Model::Rgb:
    case Model::Lab:
      if (spp_ < 3 || bps_ < 8) Invalid();
      break;
    case Model::Cmyk:
      if (spp_ < 4 || bps_ < 8) Invalid();
      break;
    case Model::YCbCr:
      if (spp_ < 3 || bps_ != 8) Invalid();
      break;
  }
  if (fax && (bps_ != 1 || spp_ != 1)) Invalid();
  if (compression_ == kThunderScan && (bps_ != 4 || spp_ != 1)) Invalid();
  if (compression_ == kJpeg && bps_ != 8) Invalid();

  if (compression_ == kJpeg) {
    const int comps = planar_ ? 1 : spp_;
    if (planar_) {
      jpegColour_ = tiff::JpegColour::Grey;
    } else if (model_ == Model::YCbCr && comps == 3) {
      jpegColour_ = tiff::JpegColour::YCbCr;
      model_ = Model::Rgb;  // libjpeg hands out RGB
    } else if (model_ == Model::Rgb && comps == 3) {
      jpegColour_ = tiff::JpegColour::Rgb;
    } else if (comps == 1) {
      jpegColour_ = tiff::JpegColour::Grey;
    } else if (model_ == Model::Cmyk && comps == 4) {
      jpegColour_ = tiff::JpegColour::Cmyk;
    } else {
      jpegColour_ = tiff::JpegColour::Other;
    }
    if (model_ == Model::YCbCr) Invalid();  // YCbCr with extra samples
  } else if (model_ == Model::YCbCr) {
    const auto sub = dir_.Values(kYCbCrSubSampling);
    subH_ = sub.size() >= 1 ? static_cast<int>(sub[0]) : 2;
    subV_ = sub.size() >= 2 ? static_cast<int>(sub[1]) : 2;
    auto ok = [](int v) { return v == 1 || v == 2 || v == 4; };
    if (!ok(subH_) || !ok(subV_) || subV_ > subH_ || planar_ || spp_ != 3) Invalid();
  }

  rowsPerStrip_ = dir_.Value(kRowsPerStrip, height_);
  if (rowsPerStrip_ == 0 || rowsPerStrip_ > height_) rowsPerStrip_ = height_;
  if (model_ == Model::YCbCr && rowsPerStrip_ % subV_ != 0 && rowsPerStrip_ < height_) Invalid();

  predictor_ = static_cast<int>(dir_.Value(kPredictor, 1));
  reversedBits_ = dir_.Value(kFillOrder, 1) == 2;
  fax2D_ = (dir_.Value(kT4Options, 0) & 1) != 0;
}

Bitmap TiffDecoder::Decode() {
  if (!dir_.damage().empty()) NoteDecodeWarning(warning_, dir_.damage());
  ReadFields();
  // Tiled images are not read.
  if (dir_.has(kTileWidth) || dir_.has(kTileLength) || dir_.has(kTileOffsets) || dir_.has(kTileByteCounts))
    return Bitmap();

  const int samplesInRow = planar_ ? 1 : spp_;
  if (model_ == Model::YCbCr) {
    // Data units: subH x subV luma samples, then Cb and Cr.
    const uint64_t blocks = (uint64_t{width_} + subH_ - 1) / subH_;
    rowBytes_ = static_cast<size_t>(blocks * (subH_ * subV_ + 2));  // bytes of one row of data units
    planeBytes_ = static_cast<size_t>(SaturatingMul(rowBytes_, (uint64_t{height_} + subV_ - 1) / subV_));
  } else {
    rowBytes_ = static_cast<size_t>((uint64_t{width_} * samplesInRow * bps_ + 7) / 8);
    planeBytes_ = static_cast<size_t>(SaturatingMul(rowBytes_, height_));
  }
  const PixelLayout layout = (model_ == Model::Rgb && spp_ >= 4) ? PixelLayout::Bits32
                             : (model_ == Model::Rgb || model_ == Model::Cmyk || model_ == Model::YCbCr ||
                                model_ == Model::Lab)
                                 ? PixelLayout::Bits24
                             : bps_ == 1 ? PixelLayout::Bits1
                             : bps_ <= 4 ? PixelLayout::Bits4
                                         : PixelLayout::Bits8;
  DecodeStrips(layout);
  return Convert();
}

void TiffDecoder::DecodeStrips(PixelLayout layout) {
  const uint32_t stripsPerPlane = (height_ - 1) / rowsPerStrip_ + 1;
  const uint32_t planes = planar_ ? static_cast<uint32_t>(spp_) : 1;
  const uint64_t strips = uint64_t{stripsPerPlane} * planes;
  const auto offsets = dir_.Values(kStripOffsets);
  auto counts = dir_.Values(kStripByteCounts);
  if (offsets.size() < strips) Invalid(ImageErrorKind::Truncated);

  // The data each strip has in the file, checked against the file's end.
  std::vector<std::span<const uint8_t>> sources;
  sources.reserve(static_cast<size_t>(strips));
  uint64_t present = 0;
  for (uint64_t s = 0; s < strips; ++s) {
    const uint64_t offset = offsets[s];
    if (offset > data_.size()) Invalid();
    uint64_t count = s < counts.size() ? counts[s] : data_.size() - offset;
    if (count > data_.size() - offset) {
      // What the strip has is decoded; a strip that cannot do without the
      // rest is refused below.
      NoteDecodeWarning(warning_, "TIFF strip " + std::to_string(s) + " is cut short by the end of the file");
      count = data_.size() - offset;
    }
    sources.push_back(data_.subspan(static_cast<size_t>(offset), static_cast<size_t>(count)));
    present += count;
  }

  // Refuse sizes the data present cannot hold before allocating for them: the
  // factor is the most one input byte can expand to under each scheme.
  const uint64_t total = SaturatingMul(planeBytes_, planes);
  uint64_t factor = 1;
  switch (compression_) {
    case kNone: factor = 1; break;
    case kPackBits: factor = 64; break;
    case kThunderScan: factor = 32; break;
    case kDeflate: case kDeflateOld: factor = 1032; break;
    case kJpeg: factor = 1024; break;
    case kCcittRle: case kCcittRleWord: factor = 512; break;
    case kCcittT4: factor = fax2D_ ? 0 : 512; break;
  }
  if (factor == 0) {
    // A two-dimensional fax row can take a single bit.
    if (height_ > SaturatingMul(present, 8)) Invalid(ImageErrorKind::Truncated);
  } else if (total > SaturatingMul(present, factor)) {
    Invalid(ImageErrorKind::Truncated);
  }
  // Only sizes the data can back reach the limits, so that a file declaring
  // far more than it holds is told apart from a really large one.
  limits_.CheckPicture(width_, height_, layout, kInvalidFormat);
  limits_.CheckScratch(total, kInvalidFormat);
  raw_.assign(static_cast<size_t>(total), 0);

  for (uint32_t plane = 0; plane < planes; ++plane) {
    for (uint32_t s = 0; s < stripsPerPlane; ++s) {
      const uint32_t firstRow = s * rowsPerStrip_;
      const uint32_t rows = std::min(rowsPerStrip_, height_ - firstRow);
      size_t offset, expected;
      if (model_ == Model::YCbCr) {
        offset = static_cast<size_t>(firstRow / subV_) * rowBytes_;
        expected = static_cast<size_t>((rows + subV_ - 1) / subV_) * rowBytes_;
      } else {
        offset = size_t{firstRow} * rowBytes_;
        expected = size_t{rows} * rowBytes_;
      }
      DecodeStrip(size_t{plane} * stripsPerPlane + s, sources[size_t{plane} * stripsPerPlane + s],
                  raw_.data() + size_t{plane} * planeBytes_ + offset, expected, rows, rowBytes_,
                  planar_ ? 1 : spp_);
    }
  }
}

void TiffDecoder::DecodeStrip(size_t, std::span<const uint8_t> src, uint8_t* dst, size_t expected, uint32_t rows,
                              size_t rowBytes, int samplesInRow) {
  const uint8_t* in = src.data();
  const uint8_t* end = src.data() + src.size();
  switch (compression_) {
    case kNone:
      if (src.size() < expected) Invalid(ImageErrorKind::Truncated);
      std::memcpy(dst, in, expected);
      return;  // the predictor applies to compressed data only
    case kPackBits:
      if (!UnpackBits(in, end, dst, expected)) Invalid();
      break;
    case kDeflate:
    case kDeflateOld:
      if (!InflateExactly(in, src.size(), dst, expected)) Invalid();
      break;
    case kThunderScan:
      for (uint32_t r = 0; r < rows; ++r)
        if (!DecodeThunderScan(in, end, width_, dst + size_t{r} * rowBytes)) Invalid();
      break;
    case kCcittRle:
    case kCcittRleWord:
    case kCcittT4: {
      const tiff::FaxMode mode = compression_ == kCcittT4      ? tiff::FaxMode::T4
                                 : compression_ == kCcittRle   ? tiff::FaxMode::ModifiedHuffman
                                                               : tiff::FaxMode::ModifiedHuffmanWord;
      if (!tiff::DecodeFax(in, src.size(), mode, fax2D_, reversedBits_, width_, rows, dst, rowBytes)) Invalid();
      return;
    }
    case kJpeg: {
      const auto tables = dir_.Bytes(kJpegTables);
      if (!tiff::DecodeJpegStrip(tables.data(), tables.size(), in, src.size(), jpegColour_, samplesInRow, width_,
                                 rows, rowsPerStrip_, dst, rowBytes, warning_))
        Invalid();
      break;
    }
  }
  if (predictor_ == 2 && (bps_ == 8 || bps_ == 16) && model_ != Model::YCbCr) {
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t* row = dst + size_t{r} * rowBytes;
      const size_t n = size_t{width_} * samplesInRow;
      if (bps_ == 8) {
        for (size_t i = samplesInRow; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - samplesInRow]);
      } else {
        const bool be = dir_.bigEndian();
        auto get = [&](size_t i) { return be ? (row[2 * i] << 8 | row[2 * i + 1]) : (row[2 * i + 1] << 8 | row[2 * i]); };
        for (size_t i = samplesInRow; i < n; ++i) {
          const unsigned v = (get(i) + get(i - samplesInRow)) & 0xFFFF;
          row[2 * i + (be ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
          row[2 * i + (be ? 1 : 0)] = static_cast<uint8_t>(v);
        }
      }
    }
  }
}

void TiffDecoder::ConvertYCbCr(Bitmap& bmp) {
  const auto coeffs = dir_.Rationals(kYCbCrCoefficients);
  const double lr = coeffs.size() >= 3 ? coeffs[0] : 0.299;
  const double lg = coeffs.size() >= 3 ? coeffs[1] : 0.587;
  const double lb = coeffs.size() >= 3 ? coeffs[2] : 0.114;
  if (!(lg > 0)) Invalid();
  auto ref = dir_.Rationals(kReferenceBlackWhite);
  if (ref.size() < 6) ref = {0, 255, 128, 255, 128, 255};
  const double yScale = ref[1] != ref[0] ? 255.0 / (ref[1] - ref[0]) : 1.0;
  const double cbScale = ref[3] != ref[2] ? 127.0 / (ref[3] - ref[2]) : 1.0;
  const double crScale = ref[5] != ref[4] ? 127.0 / (ref[5] - ref[4]) : 1.0;
  const int unit = subH_ * subV_ + 2;
  const uint32_t blocks = (width_ + subH_ - 1) / subH_;
  for (uint32_t by = 0; by * subV_ < height_; ++by) {
    const uint8_t* units = raw_.data() + size_t{by} * rowBytes_;
    for (uint32_t bx = 0; bx < blocks; ++bx) {
      const uint8_t* u = units + size_t{bx} * unit;
      const double cb = (u[subH_ * subV_] - ref[2]) * cbScale;
      const double cr = (u[subH_ * subV_ + 1] - ref[4]) * crScale;
      for (int j = 0; j < subV_; ++j) {
        const uint32_t y = by * subV_ + j;
        if (y >= height_) break;
        uint8_t* out = bmp.row(static_cast<int>(y));
        for (int i = 0; i < subH_; ++i) {
          const uint32_t x = bx * subH_ + i;
          if (x >= width_) break;
          const double Y = (u[j * subH_ + i] - ref[0]) * yScale;
          const double r = Y + cr * (2 - 2 * lr);
          const double b = Y + cb * (2 - 2 * lb);
          const double g = (Y - lb * b - lr * r) / lg;
          out[size_t{x} * 3 + 0] = Clamp255(b);
          out[size_t{x} * 3 + 1] = Clamp255(g);
          out[size_t{x} * 3 + 2] = Clamp255(r);
        }
      }
    }
  }
}

Bitmap TiffDecoder::Convert() {
  const int sir = planar_ ? 1 : spp_;  // samples in one decoded row
  auto sample8 = [&](uint32_t y, uint32_t x, int s) { return Sample8(RowOf(y, planar_ ? s : 0), x, planar_ ? 0 : s, sir); };

  switch (model_) {
    case Model::WhiteIsZero:
    case Model::BlackIsZero:
    case Model::Palette: {
      const PixelLayout layout = bps_ == 1 ? PixelLayout::Bits1 : bps_ <= 4 ? PixelLayout::Bits4 : PixelLayout::Bits8;
      Bitmap bmp(static_cast<int>(width_), static_cast<int>(height_), layout, Bitmap::Fill::Zero);
      const int levels = bps_ >= 8 ? 256 : 1 << bps_;
      std::vector<Rgb> palette(static_cast<size_t>(levels));
      if (model_ == Model::Palette) {
        const auto map = dir_.Values(kColourMap);
        const size_t n = size_t{1} << bps_;
        if (map.size() < 3 * n) Invalid();
        for (size_t i = 0; i < n; ++i)
          palette[i] = Rgb{To8(map[i]), To8(map[n + i]), To8(map[2 * n + i])};
      } else {
        for (int i = 0; i < levels; ++i) {
          uint8_t v = static_cast<uint8_t>(i * 255 / (levels - 1));
          if (model_ == Model::WhiteIsZero) v = static_cast<uint8_t>(255 - v);
          palette[static_cast<size_t>(i)] = Rgb{v, v, v};
        }
      }
      bmp.setPalette(std::move(palette));
      for (uint32_t y = 0; y < height_; ++y) {
        uint8_t* out = bmp.row(static_cast<int>(y));
        const uint8_t* in = RowOf(y, 0);
        if (sir == 1 && (bps_ == 1 || bps_ == 4 || bps_ == 8)) {
          std::memcpy(out, in, (size_t{width_} * bps_ + 7) / 8);
          continue;
        }
        for (uint32_t x = 0; x < width_; ++x) {
          const uint32_t v = bps_ == 16 ? Sample8(in, x, 0, sir) : Sample(in, x, 0, sir);
          switch (layout) {
            case PixelLayout::Bits1: out[x >> 3] |= static_cast<uint8_t>(v << (7 - (x & 7))); break;
            case PixelLayout::Bits4: out[x >> 1] |= static_cast<uint8_t>((x & 1) ? v : v << 4); break;
            default: out[x] = static_cast<uint8_t>(v); break;
          }
        }
      }
      if (model_ != Model::Palette && spp_ >= 2 && bps_ >= 8) {
        if (const uint32_t alpha = AlphaKind(); alpha != 0) return WithGreyAlpha(bmp, sample8, alpha == kAssociatedAlpha);
      }
      return bmp;
    }
    case Model::YCbCr: {
      Bitmap bmp(static_cast<int>(width_), static_cast<int>(height_), PixelLayout::Bits24, Bitmap::Fill::Zero);
      ConvertYCbCr(bmp);
      return bmp;
    }
    case Model::Rgb: {
      const bool four = spp_ >= 4;
      Bitmap bmp(static_cast<int>(width_), static_cast<int>(height_), four ? PixelLayout::Bits32 : PixelLayout::Bits24,
                 Bitmap::Fill::Zero);
      const int px = four ? 4 : 3;
      const bool premultiplied = four && AlphaKind() == kAssociatedAlpha;
      for (uint32_t y = 0; y < height_; ++y) {
        uint8_t* out = bmp.row(static_cast<int>(y));
        for (uint32_t x = 0; x < width_; ++x) {
          out[size_t{x} * px + 0] = sample8(y, x, 2);
          out[size_t{x} * px + 1] = sample8(y, x, 1);
          out[size_t{x} * px + 2] = sample8(y, x, 0);
          if (four) out[size_t{x} * px + 3] = sample8(y, x, 3);
          if (premultiplied) {
            uint8_t* p = out + size_t{x} * px;
            for (int c = 0; c < 3; ++c) p[c] = Unpremultiply(p[c], p[3]);
          }
        }
      }
      // A fourth sample of unspecified kind is kept, but it is not alpha.
      bmp.setHasAlpha(four && AlphaKind() != 0);
      return bmp;
    }
    case Model::Cmyk: {
      Bitmap bmp(static_cast<int>(width_), static_cast<int>(height_), PixelLayout::Bits24, Bitmap::Fill::Zero);
      for (uint32_t y = 0; y < height_; ++y) {
        uint8_t* out = bmp.row(static_cast<int>(y));
        for (uint32_t x = 0; x < width_; ++x) {
          const unsigned k = 255u - sample8(y, x, 3);
          auto ink = [&](int s) { return static_cast<uint8_t>(((255u - sample8(y, x, s)) * k + 127) / 255); };
          out[size_t{x} * 3 + 0] = ink(2);
          out[size_t{x} * 3 + 1] = ink(1);
          out[size_t{x} * 3 + 2] = ink(0);
        }
      }
      return bmp;
    }
    case Model::Lab: {
      Bitmap bmp(static_cast<int>(width_), static_cast<int>(height_), PixelLayout::Bits24, Bitmap::Fill::Zero);
      for (uint32_t y = 0; y < height_; ++y) {
        uint8_t* out = bmp.row(static_cast<int>(y));
        for (uint32_t x = 0; x < width_; ++x) {
          const double L = sample8(y, x, 0) * 100.0 / 255.0;
          const double a = static_cast<int8_t>(sample8(y, x, 1));
          const double b = static_cast<int8_t>(sample8(y, x, 2));
          const Rgb c = LabToRgb(L, a, b);
          out[size_t{x} * 3 + 0] = c.b;
          out[size_t{x} * 3 + 1] = c.g;
          out[size_t{x} * 3 + 2] = c.r;
        }
      }
      return bmp;
    }
  }
  Invalid();
}

}  // namespace

Bitmap ReadTiff(std::span<const uint8_t> data, const DecodeLimits& limits, std::string* warning) {
  TiffDecoder decoder(data, limits, warning);
  return decoder.Decode();
}

}  // namespace dravonel
