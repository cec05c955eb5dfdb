/*
 * Packs the bitmap into plain RGB or RGBA rows and hands them to the one of libwebp's four simple
 * encoders that fits the lossless and alpha choices. The encoded bytes are then copied from
 * libwebp's buffer into a vector.
 */
#include "formats/WebpWriter.h"

#include <webp/encode.h>

#include <algorithm>
#include <memory>
#include <string>

#include "formats/RgbRows.h"
#include "platform/ImageError.h"

namespace dravonel {

std::vector<uint8_t> EncodeWebp(const Bitmap& bitmap, int quality, bool lossless, bool alpha) {
  if (bitmap.empty()) throw ImageError("WebP: the picture is empty");
  if (bitmap.width() > WEBP_MAX_DIMENSION || bitmap.height() > WEBP_MAX_DIMENSION) {
    throw ImageError(ImageErrorKind::TooLarge, "WebP: a side is longer than " + std::to_string(WEBP_MAX_DIMENSION) +
                                                   " pixels");
  }
  // Settled once here, because the packing, the stride and the choice of encoder must agree on 3
  // or 4 bytes per pixel.
  alpha = alpha && bitmap.layout() == PixelLayout::Bits32;
  const std::vector<uint8_t> pixels = PackedRgbRows(bitmap, alpha);
  const int w = bitmap.width(), h = bitmap.height();
  const int stride = w * (alpha ? 4 : 3);
  const float q = static_cast<float>(std::clamp(quality, 0, 100));
  uint8_t* output = nullptr;
  size_t size = 0;
  if (lossless) {
    size = alpha ? WebPEncodeLosslessRGBA(pixels.data(), w, h, stride, &output)
                 : WebPEncodeLosslessRGB(pixels.data(), w, h, stride, &output);
  } else {
    size = alpha ? WebPEncodeRGBA(pixels.data(), w, h, stride, q, &output)
                 : WebPEncodeRGB(pixels.data(), w, h, stride, q, &output);
  }
  // Takes ownership before the result is tested, so libwebp's buffer is freed on failure and also
  // if building the vector throws.
  std::unique_ptr<uint8_t, void (*)(void*)> owned(output, WebPFree);
  if (size == 0 || !output) throw ImageError("WebP: the encoder failed");
  return std::vector<uint8_t>(output, output + size);
}

}  // namespace dravonel
