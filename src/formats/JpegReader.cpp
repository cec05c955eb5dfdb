#include "formats/JpegReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "formats/JpegCommon.h"

extern "C" {
#include <jerror.h>
}

namespace dravonel {

namespace {
constexpr int kGreyLevels = 236;
}

Bitmap ReadJpeg(std::span<const uint8_t> data, const DecodeLimits& limits) {
  JpegDecoder decoder(CutShortScans::Fill);
  decoder.ReadHeader(data);
  jpeg_decompress_struct& info = decoder.info();

  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    ThrowJpegError(JERR_CONVERSION_NOTIMPL);
  }
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;

  info.scale_num = 1;
  info.scale_denom = 1;
  info.dct_method = JDCT_FLOAT;
  info.do_block_smoothing = TRUE;
  if (grey) {
    info.out_color_space = JCS_GRAYSCALE;
    info.quantize_colors = TRUE;
    info.desired_number_of_colors = kGreyLevels;
    info.dither_mode = JDITHER_FS;
    info.two_pass_quantize = FALSE;
  } else {
    // The bitmap stores blue, green, red; libjpeg-turbo writes that order directly.
    info.out_color_space = JCS_EXT_BGR;
  }

  const PixelLayout layout = grey ? PixelLayout::Bits8 : PixelLayout::Bits24;
  // At scale 1/1 the output size is the frame size; refuse before libjpeg
  // allocates its own buffers for it.
  limits.CheckPicture(info.image_width, info.image_height, layout, JpegErrorText(JERR_IMAGE_TOO_BIG));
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

  decoder.Start();
  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  limits.CheckPicture(width, height, layout, JpegErrorText(JERR_IMAGE_TOO_BIG));

  Bitmap bitmap(width, height, layout, Bitmap::Fill::Uninitialized);
  if (grey) {
    std::vector<Rgb> palette(static_cast<size_t>(info.actual_number_of_colors));
    for (size_t i = 0; i < palette.size(); ++i) {
      const uint8_t v = info.colormap[0][i];
      palette[i] = Rgb{v, v, v};
    }
    bitmap.setPalette(std::move(palette));
  }

  // Straight into the bitmap's rows, a few at a time.
  constexpr int kBatch = 16;
  JSAMPROW rows[kBatch];
  while (static_cast<int>(info.output_scanline) < height) {
    const int first = static_cast<int>(info.output_scanline);
    const int count = std::min(kBatch, height - first);
    for (int i = 0; i < count; ++i) {
      rows[i] = bitmap.row(first + i);
      std::memset(rows[i] + bitmap.stride() - 4, 0, 4);  // keep the row's padding defined
    }
    if (decoder.ReadRows(rows, count) == 0) ThrowJpegError(JERR_INPUT_EOF);
  }
  decoder.Finish();
  return bitmap;
}

}  // namespace dravonel
