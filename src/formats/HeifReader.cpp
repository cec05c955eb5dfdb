#include "formats/HeifReader.h"

#include <libheif/heif.h>

#include <memory>
#include <thread>

#include "platform/ImageError.h"

namespace dravonel {

namespace {

constexpr const char* kInvalidFormat = "Cannot load image. Invalid or unexpected HEIF/AVIF image format.";
constexpr const char* kUnsupported = "Cannot load image. The compression scheme is not supported for HEIF/AVIF files.";
constexpr const char* kDamaged = "Cannot load image. Compression error found in HEIF/AVIF file.";

[[noreturn]] void Invalid() { throw ImageError(ImageErrorKind::Corrupt, kInvalidFormat); }

void CheckSize(int width, int height, PixelLayout layout, const DecodeLimits& limits) {
  if (width <= 0 || height <= 0) Invalid();
  limits.CheckPicture(width, height, layout, kInvalidFormat);
}

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

// heif_image_handle_release and friends take const pointers.
void ReleaseHandle(heif_image_handle* h) { heif_image_handle_release(h); }
void ReleaseImage(heif_image* i) { heif_image_release(i); }


}  // namespace

Bitmap ReadHeif(std::span<const uint8_t> data, const DecodeLimits& limits) { return ReadHeif(data, limits, {}); }

Bitmap ReadHeif(std::span<const uint8_t> data, const DecodeLimits& limits, const HeifDecodeOptions& options) {
  const Owned<heif_context, heif_context_free> context(heif_context_alloc());
  if (!context) throw std::bad_alloc();
  // libheif's 0 is the calling thread alone; 1 would be one thread besides it.
  const int threads = options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
  heif_context_set_max_decoding_threads(context.get(), threads > 1 ? threads : 0);
  if (heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr).code !=
      heif_error_Ok) {
    Invalid();
  }
  heif_image_handle* rawHandle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle) Invalid();
  const Owned<heif_image_handle, ReleaseHandle> handle(rawHandle);
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const PixelLayout layout = alpha ? PixelLayout::Bits32 : PixelLayout::Bits24;
  const int declaredWidth = heif_image_handle_get_width(handle.get());
  const int declaredHeight = heif_image_handle_get_height(handle.get());
  CheckSize(declaredWidth, declaredHeight, layout, limits);
  // libheif keeps the decoded planes and its interleaved copy besides ours.
  limits.CheckScratch(uint64_t{8} * static_cast<uint64_t>(declaredWidth) * static_cast<uint64_t>(declaredHeight),
                      kInvalidFormat);
  const Owned<heif_decoding_options, heif_decoding_options_free> decoding(heif_decoding_options_alloc());
  if (!decoding) throw std::bad_alloc();
  decoding->convert_hdr_to_8bit = 1;
  heif_image* rawImage = nullptr;
  const heif_error decoded =
      heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, decoding.get());
  const Owned<heif_image, ReleaseImage> image(rawImage);
  if (decoded.code != heif_error_Ok || !image) {
    if (decoded.code == heif_error_Unsupported_feature || decoded.code == heif_error_Unsupported_filetype ||
        decoded.subcode == heif_suberror_Unsupported_codec) {
      throw ImageError(ImageErrorKind::Unsupported, kUnsupported);
    }
    if (decoded.code == heif_error_Memory_allocation_error) {
      // A coded picture larger than libheif's own limits is the file's fault, not the machine's.
      if (decoded.subcode == heif_suberror_Security_limit_exceeded) {
        throw ImageError(ImageErrorKind::TooLarge, kInvalidFormat);
      }
      throw std::bad_alloc();
    }
    throw ImageError(ImageErrorKind::Corrupt, kDamaged);
  }

  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  CheckSize(width, height, layout, limits);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int channels = alpha ? 4 : 3;
  if (!plane || stride < width * channels || heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8) {
    throw ImageError(ImageErrorKind::Corrupt, kDamaged);
  }
  const bool premultiplied = alpha && heif_image_is_premultiplied_alpha(image.get());

  Bitmap picture(width, height, layout, Bitmap::Fill::Uninitialized);
  picture.setHasAlpha(alpha);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = plane + static_cast<size_t>(y) * static_cast<size_t>(stride);
    uint8_t* dst = picture.row(y);
    for (int x = 0; x < width; ++x, src += channels, dst += channels) {
      if (premultiplied) {
        dst[0] = Unpremultiply(src[2], src[3]);
        dst[1] = Unpremultiply(src[1], src[3]);
        dst[2] = Unpremultiply(src[0], src[3]);
      } else {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
      if (alpha) dst[3] = src[3];
    }
  }
  return picture;
}

}  // namespace dravonel
