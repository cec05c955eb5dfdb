#include "formats/WebpReader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "platform/ImageError.h"

namespace dravonel {

namespace {

constexpr const char* kInvalidFormat = "Cannot load image. Invalid or unexpected WEBP image format.";
constexpr const char* kDamaged = "Cannot load image. Compression error found in WEBP file.";

[[noreturn]] void Invalid() { throw ImageError(kInvalidFormat); }

// The working picture is 24-bit whatever the file holds: that is the size the
// cap applies to; the alpha byte on top is checked by the bitmap itself.
void CheckSize(int width, int height) {
  if (width <= 0 || height <= 0 || !Bitmap::SizeFits(width, height, PixelLayout::Bits24)) Invalid();
}

Bitmap FirstAnimationFrame(std::span<const uint8_t> data) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) Invalid();
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;
  const WebPData webpData{data.data(), data.size()};
  const std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
      WebPAnimDecoderNew(&webpData, &options), &WebPAnimDecoderDelete);
  if (!decoder) Invalid();
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) Invalid();
  CheckSize(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height));
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderHasMoreFrames(decoder.get()) || !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
    throw ImageError(kDamaged);
  }
  Bitmap picture(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), PixelLayout::Bits32,
                 Bitmap::Fill::Uninitialized);
  const size_t rowBytes = size_t{info.canvas_width} * 4;
  for (int y = 0; y < picture.height(); ++y) std::memcpy(picture.row(y), canvas + y * rowBytes, rowBytes);
  return picture;
}

}  // namespace

Bitmap ReadWebp(std::span<const uint8_t> data) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) Invalid();
  if (WebPGetFeatures(data.data(), data.size(), &config.input) != VP8_STATUS_OK) Invalid();
  CheckSize(config.input.width, config.input.height);
  if (config.input.has_animation) return FirstAnimationFrame(data);

  const bool alpha = config.input.has_alpha != 0;
  Bitmap picture(config.input.width, config.input.height, alpha ? PixelLayout::Bits32 : PixelLayout::Bits24,
                 Bitmap::Fill::Uninitialized);
  // libwebp writes the rows straight into the bitmap, whose row order and
  // byte order it can produce itself.
  config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = picture.data();
  config.output.u.RGBA.stride = static_cast<int>(picture.stride());
  config.output.u.RGBA.size = picture.byteSize();
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status == VP8_STATUS_UNSUPPORTED_FEATURE) Invalid();
  if (status != VP8_STATUS_OK) throw ImageError(kDamaged);
  return picture;
}

}  // namespace dravonel
