#include "formats/JpegWriter.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "formats/JpegCommon.h"

extern "C" {
#include <jerror.h>
}

namespace dravonel {

namespace {

// libjpeg destination manager that grows a byte vector.
struct VectorDestination {
  jpeg_destination_mgr pub;  // first member: libjpeg sees only this part
  std::vector<uint8_t>* out;
};

constexpr size_t kInitialBuffer = 64 * 1024;

VectorDestination& Destination(j_compress_ptr cinfo) { return *reinterpret_cast<VectorDestination*>(cinfo->dest); }

// Called from inside libjpeg: must not let an exception escape.
bool Resize(std::vector<uint8_t>& out, size_t size) noexcept {
  try {
    out.resize(size);
    return true;
  } catch (...) {
    return false;
  }
}

void InitDestination(j_compress_ptr cinfo) {
  VectorDestination& dest = Destination(cinfo);
  if (!Resize(*dest.out, kInitialBuffer)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  dest.pub.next_output_byte = dest.out->data();
  dest.pub.free_in_buffer = dest.out->size();
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  // libjpeg calls this only when the whole buffer is full.
  VectorDestination& dest = Destination(cinfo);
  const size_t used = dest.out->size();
  if (!Resize(*dest.out, used * 2)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  dest.pub.next_output_byte = dest.out->data() + used;
  dest.pub.free_in_buffer = dest.out->size() - used;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  VectorDestination& dest = Destination(cinfo);
  dest.out->resize(dest.out->size() - dest.pub.free_in_buffer);  // shrinking never allocates
}

class Compressor {
 public:
  explicit Compressor(std::vector<uint8_t>& out) {
    static_assert(std::is_standard_layout_v<VectorDestination> && offsetof(VectorDestination, pub) == 0);
    InitJpegErrorManager(err_);
    info_.err = &err_.pub;
    JpegGuard(err_, [this] { jpeg_create_compress(&info_); });
    created_ = true;
    dest_.out = &out;
    dest_.pub.init_destination = InitDestination;
    dest_.pub.empty_output_buffer = EmptyOutputBuffer;
    dest_.pub.term_destination = TermDestination;
    info_.dest = &dest_.pub;
  }
  ~Compressor() {
    if (created_) jpeg_destroy_compress(&info_);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  jpeg_compress_struct info_{};
  JpegErrorManager err_;

 private:
  VectorDestination dest_{};
  bool created_ = false;
};

}  // namespace

std::vector<uint8_t> EncodeJpeg(const Bitmap& bitmap, int quality) {
  std::vector<uint8_t> out;
  if (bitmap.empty()) return out;
  quality = std::clamp(quality, 1, 100);

  Compressor c(out);
  jpeg_compress_struct& info = c.info_;
  info.image_width = static_cast<JDIMENSION>(bitmap.width());
  info.image_height = static_cast<JDIMENSION>(bitmap.height());
  info.input_components = 3;
  // Our pixels are blue, green, red; libjpeg-turbo reads that order as it is.
  info.in_color_space = JCS_EXT_BGR;
  JpegGuard(c.err_, [&] {
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&info, TRUE);
  });

  const int height = bitmap.height();
  if (bitmap.layout() == PixelLayout::Bits24) {
    // The rows lie top-down without gaps: hand them all over at once.
    std::vector<JSAMPROW> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = const_cast<JSAMPROW>(bitmap.row(y));
    JpegGuard(c.err_, [&] {
      while (info.next_scanline < info.image_height) {
        jpeg_write_scanlines(&info, rows.data() + info.next_scanline, info.image_height - info.next_scanline);
      }
    });
  } else {
    std::vector<uint8_t> line(static_cast<size_t>(bitmap.width()) * 3);
    JSAMPROW row = line.data();
    for (int y = 0; y < height; ++y) {
      RowToBgr24(bitmap, y, line.data());
      JpegGuard(c.err_, [&] { jpeg_write_scanlines(&info, &row, 1); });
    }
  }
  JpegGuard(c.err_, [&] { jpeg_finish_compress(&info); });
  return out;
}

}  // namespace dravonel
