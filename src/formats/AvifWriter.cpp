/*
 * Turns a bitmap into the bytes of an AVIF file with libavif. EncodeAvif checks the size, packs
 * the rows as RGB or RGBA, lets libavif convert them to YCbCr inside an avifImage, then encodes
 * that image and copies the output into a vector. The libavif objects sit in owners that free them
 * on scope exit, so a throw at a later step leaks nothing.
 */
#include "formats/AvifWriter.h"

#include <avif/avif.h>

#include <algorithm>
#include <memory>
#include <string>

#include "formats/RgbRows.h"
#include "platform/ImageError.h"

namespace dravonel {

namespace {

constexpr int kMaxSide = 65536;
// libaom's default speed: a fair balance of time and size for photographs.
constexpr int kSpeed = 6;

struct ImageDeleter {
  void operator()(avifImage* p) const { avifImageDestroy(p); }
};
struct EncoderDeleter {
  void operator()(avifEncoder* p) const { avifEncoderDestroy(p); }
};
// Frees the encoder's output on return and on a throw alike.
struct RwDataOwner {
  avifRWData data = AVIF_DATA_EMPTY;
  ~RwDataOwner() { avifRWDataFree(&data); }
};

[[noreturn]] void Fail(const char* what, avifResult r) {
  throw ImageError(std::string("AVIF: ") + what + ": " + avifResultToString(r));
}

}  // namespace

std::vector<uint8_t> EncodeAvif(const Bitmap& bitmap, int quality, bool alpha) {
  if (bitmap.empty()) throw ImageError("AVIF: the picture is empty");
  if (bitmap.width() > kMaxSide || bitmap.height() > kMaxSide) {
    throw ImageError(ImageErrorKind::TooLarge, "AVIF: a side is longer than " + std::to_string(kMaxSide) + " pixels");
  }
  // Settled once here, since the pixel format, the row stride and PackedRgbRows below must agree
  // on three or four bytes a pixel.
  alpha = alpha && bitmap.layout() == PixelLayout::Bits32;
  const auto w = static_cast<uint32_t>(bitmap.width()), h = static_cast<uint32_t>(bitmap.height());
  std::unique_ptr<avifImage, ImageDeleter> image(avifImageCreate(w, h, 8, AVIF_PIXEL_FORMAT_YUV420));
  if (!image) throw ImageError("AVIF: out of memory");
  // Set before avifImageRGBToYUV, which reads the range and matrix from the image.
  image->yuvRange = AVIF_RANGE_FULL;
  image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
  image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;

  avifRGBImage rgb;
  // Takes size and depth from the image, so it comes before the fields set by hand.
  avifRGBImageSetDefaults(&rgb, image.get());
  rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
  rgb.depth = 8;
  rgb.rowBytes = w * (alpha ? 4u : 3u);
  std::vector<uint8_t> pixels = PackedRgbRows(bitmap, alpha);
  // Borrowed, not copied: pixels must live until the conversion is done.
  rgb.pixels = pixels.data();
  if (const avifResult r = avifImageRGBToYUV(image.get(), &rgb); r != AVIF_RESULT_OK) Fail("colour conversion", r);

  std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
  if (!encoder) throw ImageError("AVIF: no encoder");
  // The quantiser scale of avifenc's --quality: 100 gives 0, 0 gives 63.
  const int quantizer = ((100 - std::clamp(quality, 0, 100)) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100;
  // Equal bounds pin the quantiser: quality 80 gives (20 * 63 + 50) / 100 = 13.
  encoder->minQuantizer = encoder->maxQuantizer = quantizer;
  encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = quantizer;
  encoder->speed = kSpeed;
  encoder->maxThreads = 1;  // more threads may change the bytes; the run already works files in parallel
  RwDataOwner output;
  if (const avifResult r = avifEncoderWrite(encoder.get(), image.get(), &output.data); r != AVIF_RESULT_OK) {
    Fail("encoding", r);
  }
  if (output.data.size == 0) throw ImageError("AVIF: the encoder gave no data");
  return std::vector<uint8_t>(output.data.data, output.data.data + output.data.size);
}

}  // namespace dravonel
