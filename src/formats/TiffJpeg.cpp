#include "formats/TiffJpeg.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace dravonel::tiff {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void SilentMessage(j_common_ptr) {}

// Memory source: the whole stream is one buffer; running off its end yields an
// EOI marker so a truncated strip ends instead of blocking.
const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  WARNMS(cinfo, JWRN_JPEG_EOF);
  cinfo->src->next_input_byte = kFakeEoi;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}
void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  if (static_cast<size_t>(count) > src->bytes_in_buffer) {
    FillInputBuffer(cinfo);
  } else {
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
  }
}
void TermSource(j_decompress_ptr) {}

void SetSource(jpeg_source_mgr* src, const uint8_t* data, size_t size) {
  src->next_input_byte = data;
  src->bytes_in_buffer = size;
}

}  // namespace

bool DecodeJpegStrip(const uint8_t* tables, size_t tablesSize, const uint8_t* data, size_t size, JpegColour colour,
                     int components, uint32_t width, uint32_t rows, uint32_t maxRows, uint8_t* out,
                     size_t rowBytes) {
  // Only plain C objects live in this frame: libjpeg errors leave it by longjmp.
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_source_mgr src;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = SilentMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  src.init_source = InitSource;
  src.fill_input_buffer = FillInputBuffer;
  src.skip_input_data = SkipInputData;
  src.resync_to_restart = jpeg_resync_to_restart;
  src.term_source = TermSource;
  cinfo.src = &src;
  if (tables != nullptr && tablesSize > 0) {
    SetSource(&src, tables, tablesSize);
    jpeg_read_header(&cinfo, FALSE);
  }
  SetSource(&src, data, size);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.image_width != width || cinfo.image_height < rows ||
      cinfo.image_height > maxRows ||
      cinfo.num_components != components) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  switch (colour) {
    case JpegColour::Grey:
      cinfo.jpeg_color_space = JCS_GRAYSCALE;
      cinfo.out_color_space = JCS_GRAYSCALE;
      break;
    case JpegColour::Rgb:
      cinfo.jpeg_color_space = JCS_RGB;
      cinfo.out_color_space = JCS_RGB;
      break;
    case JpegColour::YCbCr:
      cinfo.jpeg_color_space = JCS_YCbCr;
      cinfo.out_color_space = JCS_RGB;
      break;
    case JpegColour::Cmyk:
      cinfo.jpeg_color_space = JCS_CMYK;
      cinfo.out_color_space = JCS_CMYK;
      break;
    case JpegColour::Other:
      cinfo.jpeg_color_space = JCS_UNKNOWN;
      cinfo.out_color_space = JCS_UNKNOWN;
      break;
  }
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != components || cinfo.output_width != width) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < rows) {
    JSAMPROW row = out + static_cast<size_t>(cinfo.output_scanline) * rowBytes;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
  }
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace dravonel::tiff
