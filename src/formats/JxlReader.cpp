#include "formats/JxlReader.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/ImageError.h"

namespace dravonel {

namespace {

constexpr const char* kInvalidFormat = "Cannot load image. Invalid or unexpected JXL image format.";
constexpr const char* kDamaged = "Cannot load image. Compression error found in JXL file.";

[[noreturn]] void Invalid() { throw ImageError(ImageErrorKind::Corrupt, kInvalidFormat); }
[[noreturn]] void Damaged(ImageErrorKind kind = ImageErrorKind::Corrupt) { throw ImageError(kind, kDamaged); }

struct DecoderDeleter {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
struct RunnerDeleter {
  void operator()(void* r) const { JxlThreadParallelRunnerDestroy(r); }
};

// libjxl hands over runs of RGB(A) pixels of the oriented picture; with a
// thread pool, from several threads at once, each on pixels of its own.
// libjxl gives red first; our pictures keep blue first.
void SwapRedAndBlue(Bitmap& picture) {
  const int channels = picture.layout() == PixelLayout::Bits32 ? 4 : 3;
  for (int y = 0; y < picture.height(); ++y) {
    uint8_t* p = picture.row(y);
    for (int x = 0; x < picture.width(); ++x, p += channels) std::swap(p[0], p[2]);
  }
}

// libjxl (0.7) writes a trace line to C's stderr for every step of a
// failure in a damaged file ("./lib/jxl/decode.cc:2143: missing input"); it
// has no switch for that, and our refusal says what the user needs.  While any
// decode runs, stderr points at a memory stream; when the last one ends, what
// others wrote there meanwhile goes on to the real stderr and libjxl's lines
// are dropped.  (C++ streams and direct writes to descriptor 2 are not
// affected.)  The stream lives as long as the process, since a writer on
// another thread may still hold it.
class LibjxlTraceCapture {
 public:
  LibjxlTraceCapture() {
    const std::lock_guard lock(mutex_);
    if (active_++ > 0) return;
    if (capture_ == nullptr) capture_ = open_memstream(&buffer_, &size_);
    if (capture_ == nullptr) return;
    real_ = stderr;
    stderr = capture_;
  }
  ~LibjxlTraceCapture() {
    const std::lock_guard lock(mutex_);
    if (--active_ > 0 || capture_ == nullptr || real_ == nullptr) return;
    stderr = real_;
    real_ = nullptr;
    std::fflush(capture_);
    std::string_view text(buffer_, size_);
    while (!text.empty()) {
      const size_t end = text.find('\n');
      const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
      const bool trace = line.starts_with("./lib/jxl/") || line.starts_with("lib/jxl/");
      if (!trace) std::fwrite(line.data(), 1, line.size(), stderr);
      text.remove_prefix(line.size());
    }
    std::rewind(capture_);  // the next capture writes over this one
  }
  LibjxlTraceCapture(const LibjxlTraceCapture&) = delete;
  LibjxlTraceCapture& operator=(const LibjxlTraceCapture&) = delete;

 private:
  static inline std::mutex mutex_;
  static inline int active_ = 0;
  static inline FILE* capture_ = nullptr;
  static inline FILE* real_ = nullptr;
  static inline char* buffer_ = nullptr;
  static inline size_t size_ = 0;
};

}  // namespace

Bitmap ReadJxl(std::span<const uint8_t> data, const DecodeLimits& limits) { return ReadJxl(data, limits, {}); }

Bitmap ReadJxl(std::span<const uint8_t> data, const DecodeLimits& limits, const JxlDecodeOptions& options) {
  const LibjxlTraceCapture quiet;
  const JxlSignature signature = JxlSignatureCheck(data.data(), data.size());
  if (signature != JXL_SIG_CODESTREAM && signature != JXL_SIG_CONTAINER) Invalid();
  // The pool outlives the decoder that uses it.
  const int threads = options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
  std::unique_ptr<void, RunnerDeleter> runner;
  if (threads > 1) {
    runner.reset(JxlThreadParallelRunnerCreate(nullptr, static_cast<size_t>(threads)));
    if (!runner) throw std::bad_alloc();
  }
  const std::unique_ptr<JxlDecoder, DecoderDeleter> decoder(JxlDecoderCreate(nullptr));
  if (!decoder) throw std::bad_alloc();
  JxlDecoder* dec = decoder.get();
  if (runner && JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS) Invalid();
  if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec, data.data(), data.size()) != JXL_DEC_SUCCESS) {
    Invalid();
  }
  JxlDecoderCloseInput(dec);

  Bitmap picture;
  bool haveInfo = false;
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
    switch (status) {
      case JXL_DEC_BASIC_INFO: {
        JxlBasicInfo info;
        if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) Invalid();
        uint64_t width = info.xsize;
        uint64_t height = info.ysize;
        if (info.orientation >= JXL_ORIENT_TRANSPOSE) std::swap(width, height);  // turned by a quarter
        if (width == 0 || height == 0) Invalid();
        const bool alpha = info.alpha_bits != 0;
        const PixelLayout layout = alpha ? PixelLayout::Bits32 : PixelLayout::Bits24;
        limits.CheckPicture(static_cast<int64_t>(width), static_cast<int64_t>(height), layout, kInvalidFormat);
        // libjxl keeps its own frame in floating point, several times our picture.
        limits.CheckScratch(uint64_t{16} * width * height, kInvalidFormat);
        if (alpha && info.alpha_premultiplied) JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE);
        picture = Bitmap(static_cast<int>(width), static_cast<int>(height), layout, Bitmap::Fill::Uninitialized);
        picture.setHasAlpha(alpha);
        haveInfo = true;
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        if (!haveInfo) Invalid();
        // Straight into the picture, whose rows are padded to 4 bytes as the
        // format's `align` says: libjxl then renders without a frame of its own.
        const JxlPixelFormat format{picture.layout() == PixelLayout::Bits32 ? 4u : 3u, JXL_TYPE_UINT8,
                                    JXL_NATIVE_ENDIAN, 4};
        if (JxlDecoderSetImageOutBuffer(dec, &format, picture.data(), picture.byteSize()) != JXL_DEC_SUCCESS) {
          Damaged();
        }
        break;
      }
      case JXL_DEC_FULL_IMAGE:
        // The first frame is complete; later frames of an animation are not wanted.
        SwapRedAndBlue(picture);
        return picture;
      case JXL_DEC_NEED_MORE_INPUT:
        if (!haveInfo) throw ImageError(ImageErrorKind::Truncated, kInvalidFormat);
        Damaged(ImageErrorKind::Truncated);
      case JXL_DEC_ERROR:
        if (!haveInfo) Invalid();
        Damaged();
      default:  // ended without a frame
        Damaged();
    }
  }
}

}  // namespace dravonel
