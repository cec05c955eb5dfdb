/*
 * Decodes WebP data into a Bitmap along one of two paths, chosen after the file's features are
 * read. A still picture is decoded by libwebp directly into the bitmap's memory, scaled on the way
 * if asked; an animation goes through libwebp's animation decoder, whose first composed canvas is
 * copied out. On both paths the sizes from the file are held against the caller's limits before
 * the picture is allocated. Decoding failures leave as ImageError, with the kind telling
 * truncated, unsupported and corrupt input apart.
 */
#include "formats/WebpReader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/ImageError.h"

namespace dravonel {

namespace {

constexpr const char* kInvalidFormat = "Cannot load image. Invalid or unexpected WEBP image format.";
constexpr const char* kDamaged = "Cannot load image. Compression error found in WEBP file.";

[[noreturn]] void Invalid() { throw ImageError(ImageErrorKind::Corrupt, kInvalidFormat); }

void CheckSize(int width, int height, PixelLayout layout, const DecodeLimits& limits) {
  if (width <= 0 || height <= 0) Invalid();
  limits.CheckPicture(width, height, layout, kInvalidFormat);
}

// Whether the first frame leaves canvas uncovered or holds transparency
// itself: either shows as alpha on the canvas.
bool FirstFrameHasAlpha(const WebPDemuxer* demux, uint32_t canvasWidth, uint32_t canvasHeight) {
  WebPIterator frame;
  // Frames are numbered from 1. If the frame can't be examined the answer is true, so that alpha
  // which may be present isn't ignored.
  if (!demux || !WebPDemuxGetFrame(demux, 1, &frame)) return true;
  const bool alpha = frame.has_alpha || frame.x_offset != 0 || frame.y_offset != 0 ||
                     static_cast<uint32_t>(frame.width) != canvasWidth ||
                     static_cast<uint32_t>(frame.height) != canvasHeight;
  // The iterator must be released on this path, and only after its fields have been read into
  // alpha.
  WebPDemuxReleaseIterator(&frame);
  return alpha;
}

Bitmap FirstAnimationFrame(std::span<const uint8_t> data, int width, int height, const DecodeLimits& limits) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) Invalid();
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;
  // This only points at the caller's bytes, which therefore have to stay in place as long as the
  // decoder lives.
  const WebPData webpData{data.data(), data.size()};
  // The decoder keeps a canvas of its own besides the picture.
  CheckSize(width, height, PixelLayout::Bits32, limits);
  // A 1000 x 1000 canvas counts as 4,000,000 bytes of scratch. The product is formed in 64 bits so
  // that large sides can't overflow an int.
  limits.CheckScratch(uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height), kInvalidFormat);
  const std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
      WebPAnimDecoderNew(&webpData, &options), &WebPAnimDecoderDelete);
  if (!decoder) Invalid();
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) Invalid();
  // The limits were checked with the size from WebPGetFeatures. A canvas of another size would not
  // have been checked, so it is refused before anything is allocated by it.
  if (info.canvas_width != static_cast<uint32_t>(width) || info.canvas_height != static_cast<uint32_t>(height)) Invalid();
  // Will point into memory owned by the decoder, so the pixels must be copied before the decoder
  // goes out of scope.
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderHasMoreFrames(decoder.get()) || !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
    throw ImageError(ImageErrorKind::Corrupt, kDamaged);
  }
  Bitmap picture(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), PixelLayout::Bits32,
                 Bitmap::Fill::Uninitialized);
  const size_t rowBytes = size_t{info.canvas_width} * 4;
  // The canvas has no gaps between rows, while the bitmap's rows are found through row(y); copying
  // row by row suits any stride the bitmap has.
  for (int y = 0; y < picture.height(); ++y) std::memcpy(picture.row(y), canvas + y * rowBytes, rowBytes);
  // The demuxer belongs to the decoder and is borrowed while that is still alive.
  picture.setHasAlpha(
      FirstFrameHasAlpha(WebPAnimDecoderGetDemuxer(decoder.get()), info.canvas_width, info.canvas_height));
  return picture;
}

}  // namespace

Bitmap ReadWebp(std::span<const uint8_t> data, const DecodeLimits& limits) { return ReadWebp(data, limits, {}); }

Bitmap ReadWebp(std::span<const uint8_t> data, const DecodeLimits& limits, const WebpDecodeOptions& options) {
  const int scale = options.scaleDenominator;
  if (scale != 1 && scale != 2 && scale != 4 && scale != 8) {
    throw std::invalid_argument("WebP scale denominator must be 1, 2, 4 or 8");
  }
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) Invalid();
  if (WebPGetFeatures(data.data(), data.size(), &config.input) != VP8_STATUS_OK) Invalid();
  if (config.input.has_animation) return FirstAnimationFrame(data, config.input.width, config.input.height, limits);
  const bool alpha = config.input.has_alpha != 0;
  int width = config.input.width;
  int height = config.input.height;
  if (width <= 0 || height <= 0) Invalid();
  if (scale > 1) {
    // A lossless file is decoded whole into 4 bytes a pixel before it is scaled.
    limits.CheckScratch(uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height), kInvalidFormat);
    // Rounds up, so 1001 at scale 4 gives (1001 + 3) / 4 = 251, and a side of 1 stays 1 instead of
    // vanishing.
    width = (width + scale - 1) / scale;
    height = (height + scale - 1) / scale;
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
  }
  // Comes after the scaling step, so it is the reduced size that is measured. The layout matters
  // too, as alpha adds a fourth byte per pixel.
  CheckSize(width, height, alpha ? PixelLayout::Bits32 : PixelLayout::Bits24, limits);
  // The pixels may start uninitialized because the picture is returned only when the decoder
  // reports success; other results throw.
  Bitmap picture(width, height, alpha ? PixelLayout::Bits32 : PixelLayout::Bits24, Bitmap::Fill::Uninitialized);
  picture.setHasAlpha(alpha);
  // libwebp writes the rows straight into the bitmap, whose row order and
  // byte order it can produce itself.
  config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
  // Tells libwebp that the memory isn't its own: it writes within the size given below and won't
  // free it.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = picture.data();
  config.output.u.RGBA.stride = static_cast<int>(picture.stride());
  config.output.u.RGBA.size = picture.byteSize();
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  // Runs before the status is looked at, so that the throwing paths release the decoder's buffer
  // too. The bitmap's memory, being external, is left alone.
  WebPFreeDecBuffer(&config.output);
  if (status == VP8_STATUS_UNSUPPORTED_FEATURE) throw ImageError(ImageErrorKind::Unsupported, kInvalidFormat);
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) throw ImageError(ImageErrorKind::Truncated, kDamaged);
  if (status != VP8_STATUS_OK) throw ImageError(ImageErrorKind::Corrupt, kDamaged);
  return picture;
}

}  // namespace dravonel
