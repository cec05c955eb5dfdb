#include "formats/JpegReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "formats/JpegCommon.h"

extern "C" {
#include <jerror.h>
}

namespace dravonel {

namespace {
constexpr int kGreyLevels = 236;

class PlainCmyk final : public CmykRowConverter {
 public:
  explicit PlainCmyk(bool inverted) : inverted_(inverted) {}
  void ConvertRow(const uint8_t* cmyk, uint8_t* bgr, int width) const override {
    CmykRowToBgr(cmyk, bgr, width, inverted_);
  }

 private:
  bool inverted_;
};

}  // namespace

void CmykRowToBgr(const uint8_t* cmyk, uint8_t* bgr, int width, bool adobeInverted) {
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    // Light left after each ink, as a fraction of 255.
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!adobeInverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    bgr[0] = static_cast<uint8_t>((y * k + 127) / 255);
    bgr[1] = static_cast<uint8_t>((m * k + 127) / 255);
    bgr[2] = static_cast<uint8_t>((c * k + 127) / 255);
  }
}

JpegFrameSize ReadJpegFrameSize(std::span<const uint8_t> data) {
  JpegDecoder decoder;
  decoder.ReadHeader(data);
  return {static_cast<int>(decoder.info().image_width), static_cast<int>(decoder.info().image_height)};
}

int JpegShrinkDenominator(int srcW, int srcH, int targetW, int targetH) {
  if (srcW <= 0 || srcH <= 0 || targetW <= 0 || targetH <= 0) return 1;
  for (const int64_t n : {8, 4, 2}) {
    const int64_t w = (srcW + n - 1) / n;
    const int64_t h = (srcH + n - 1) / n;
    if (w >= 2 * int64_t{targetW} && h >= 2 * int64_t{targetH}) return static_cast<int>(n);
  }
  return 1;
}

namespace {

// The decoder with every choice made and started: the output size, layout
// and grey palette are known; the rows come a band at a time.
class JpegRows final : public RowSource {
 public:
  JpegRows(std::span<const uint8_t> data, const DecodeLimits& limits, const CmykConverterFactory& cmykFactory,
           std::string* warning, const JpegDecodeOptions& options);

 private:
  void ReadRows(Bitmap& band) override;
  void FinishRows() override { decoder_.Finish(); }

  JpegDecoder decoder_;
  std::unique_ptr<CmykRowConverter> converter_;  // CMYK and YCCK files
  std::vector<uint8_t> samples_;                 // a row of ink
};

JpegRows::JpegRows(std::span<const uint8_t> data, const DecodeLimits& limits, const CmykConverterFactory& cmykFactory,
                   std::string* warning, const JpegDecodeOptions& options)
    : decoder_(CutShortScans::Fill, warning) {
  const int scale = options.scaleDenominator;
  if (scale != 1 && scale != 2 && scale != 4 && scale != 8) {
    throw std::invalid_argument("JPEG scale denominator must be 1, 2, 4 or 8");
  }
  decoder_.ReadHeader(data);
  jpeg_decompress_struct& info = decoder_.info();

  const bool ink = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;

  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned int>(scale);
  info.dct_method = JDCT_FLOAT;
  info.do_block_smoothing = TRUE;
  if (grey) {
    info.out_color_space = JCS_GRAYSCALE;
    info.quantize_colors = TRUE;
    info.desired_number_of_colors = kGreyLevels;
    info.dither_mode = JDITHER_FS;
    info.two_pass_quantize = FALSE;
  } else if (ink) {
    info.out_color_space = JCS_CMYK;
  } else {
    // The bitmap stores blue, green, red; libjpeg-turbo writes that order directly.
    info.out_color_space = JCS_EXT_BGR;
  }

  const PixelLayout layout = grey ? PixelLayout::Bits8 : PixelLayout::Bits24;
  // The output size, as libjpeg rounds it (the frame size at scale 1/1);
  // refuse before libjpeg allocates its own buffers for it.
  const uint64_t outWidth = (uint64_t{info.image_width} + static_cast<unsigned>(scale) - 1) / static_cast<unsigned>(scale);
  const uint64_t outHeight = (uint64_t{info.image_height} + static_cast<unsigned>(scale) - 1) / static_cast<unsigned>(scale);
  limits.CheckPicture(static_cast<int64_t>(outWidth), static_cast<int64_t>(outHeight), layout,
                      JpegTooLargeText(outWidth, outHeight));
  // Huffman-coded data spends at least two bits on every block of a
  // sequential file and at least one (its first DC scan) in a progressive
  // file.  A file shorter than that declares far more than it holds: it is
  // refused before anything is allocated rather than decoded into a huge
  // picture of filler.  Arithmetic coding has no such floor.
  if (!info.arith_code) {
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c) {
      blocks += uint64_t{info.comp_info[c].width_in_blocks} * info.comp_info[c].height_in_blocks;
    }
    if (uint64_t{data.size()} * 8 < blocks * (info.progressive_mode ? 1 : 2)) ThrowJpegError(JWRN_JPEG_EOF);
  }
  // Progressive files keep all coefficients in memory; bound that as well.
  info.mem->max_memory_to_use =
      static_cast<long>(std::min<uint64_t>(limits.maxScratchBytes, std::numeric_limits<long>::max()));

  decoder_.Start();
  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  limits.CheckPicture(width, height, layout, JpegTooLargeText(info.output_width, info.output_height));

  blank_ = Bitmap(width, 0, layout);
  height_ = height;
  if (grey) {
    std::vector<Rgb> palette(static_cast<size_t>(info.actual_number_of_colors));
    for (size_t i = 0; i < palette.size(); ++i) {
      const uint8_t v = info.colormap[0][i];
      palette[i] = Rgb{v, v, v};
    }
    blank_.setPalette(std::move(palette));
  }
  if (ink) {
    // Row by row through a buffer of ink samples, so that the picture needs
    // no 4-byte copy.
    const bool inverted = info.saw_Adobe_marker != 0;
    converter_ = cmykFactory ? cmykFactory(inverted) : std::make_unique<PlainCmyk>(inverted);
    samples_.resize(static_cast<size_t>(width) * 4);
  }
}

void JpegRows::ReadRows(Bitmap& band) {
  jpeg_decompress_struct& info = decoder_.info();
  const int top = static_cast<int>(info.output_scanline);
  const int end = top + band.height();
  const int width = band.width();
  if (converter_) {
    JSAMPROW row = samples_.data();
    while (static_cast<int>(info.output_scanline) < end) {
      const int y = static_cast<int>(info.output_scanline);
      if (decoder_.ReadRows(&row, 1) == 0) ThrowJpegError(JERR_INPUT_EOF);
      uint8_t* out = band.row(y - top);
      std::memset(out + band.stride() - 4, 0, 4);  // keep the row's padding defined
      converter_->ConvertRow(samples_.data(), out, width);
    }
    return;
  }
  // Straight into the bitmap's rows, a few at a time.
  constexpr int kBatch = 16;
  JSAMPROW rows[kBatch];
  while (static_cast<int>(info.output_scanline) < end) {
    const int first = static_cast<int>(info.output_scanline);
    const int count = std::min(kBatch, end - first);
    for (int i = 0; i < count; ++i) {
      rows[i] = band.row(first - top + i);
      std::memset(rows[i] + band.stride() - 4, 0, 4);  // keep the row's padding defined
    }
    if (decoder_.ReadRows(rows, count) == 0) ThrowJpegError(JERR_INPUT_EOF);
  }
}

}  // namespace

std::unique_ptr<RowSource> OpenJpegRows(std::span<const uint8_t> data, const DecodeLimits& limits,
                                        const CmykConverterFactory& cmyk, std::string* warning,
                                        const JpegDecodeOptions& options) {
  return std::make_unique<JpegRows>(data, limits, cmyk, warning, options);
}

Bitmap ReadJpeg(std::span<const uint8_t> data, const DecodeLimits& limits, const CmykConverterFactory& cmykFactory,
                std::string* warning, const JpegDecodeOptions& options) {
  JpegRows rows(data, limits, cmykFactory, warning, options);
  Bitmap bitmap = rows.MakeBand(rows.height());
  rows.Read(bitmap);
  rows.Finish();
  return bitmap;
}

}  // namespace dravonel
