#pragma once
// JPEG files made with libjpeg: CMYK and YCCK as Adobe's programs write them
// (an Adobe marker and inverted ink samples, 255 for no ink), and grey,
// progressive or restart-marked ones, which our writer does not make.

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "platform/Bitmap.h"

namespace dravonel::test {

// Ink for a colour picture: the plain complement of red, green, blue with
// grey component replacement, then inverted as Adobe stores it.
inline std::vector<uint8_t> AdobeInkFor(const Bitmap& picture) {
  std::vector<uint8_t> ink;
  ink.reserve(size_t(picture.width()) * size_t(picture.height()) * 4);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const Rgb p = picture.pixel(x, y);
      const int c = 255 - p.r, m = 255 - p.g, ye = 255 - p.b;
      const int k = std::min({c, m, ye}) / 2;
      for (int v : {c - k, m - k, ye - k, k}) ink.push_back(static_cast<uint8_t>(255 - v));
    }
  }
  return ink;
}

// The picture the plain formula gives for Adobe-form ink: light left after
// each ink, (255 - C) * (255 - K) / 255.
inline Bitmap PlainInkPicture(const std::vector<uint8_t>& ink, int width, int height) {
  Bitmap out(width, height, PixelLayout::Bits24);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* i = ink.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
      auto light = [&](int c) { return static_cast<uint8_t>((i[c] * i[3] + 127) / 255); };
      out.setPixel(x, y, Rgb{light(0), light(1), light(2)});
    }
  }
  return out;
}

// Mean difference per channel, for pictures that JPEG keeps only roughly.
inline double MeanDifference(const Bitmap& a, const Bitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const Rgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
    }
  }
  return sum / (3.0 * a.width() * a.height());
}

// A libjpeg compressor writing into memory, with the defaults for
// `components` samples of `space` set; the caller sets what differs, starts,
// writes the rows, then takes the file from Finish.
class MemoryCompressor {
 public:
  MemoryCompressor(int width, int height, int components, J_COLOR_SPACE space) {
    cinfo.err = jpeg_std_error(&jerr_);
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer_, &size_);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
  }
  ~MemoryCompressor() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer_);
  }
  MemoryCompressor(const MemoryCompressor&) = delete;
  MemoryCompressor& operator=(const MemoryCompressor&) = delete;

  std::vector<uint8_t> Finish() {
    jpeg_finish_compress(&cinfo);
    return std::vector<uint8_t>(buffer_, buffer_ + size_);
  }

  jpeg_compress_struct cinfo{};

 private:
  jpeg_error_mgr jerr_{};
  unsigned char* buffer_ = nullptr;
  unsigned long size_ = 0;
};

// Compresses 4-sample rows (`ink`, width * height * 4 bytes) as CMYK or, with
// `ycck`, as YCCK; `icc` is embedded in APP2 markers when not empty.
inline std::vector<uint8_t> WriteInkJpeg(const std::vector<uint8_t>& ink, int width, int height, bool ycck,
                                         const std::vector<uint8_t>& icc = {}) {
  MemoryCompressor jpeg(width, height, 4, JCS_CMYK);
  jpeg_compress_struct& cinfo = jpeg.cinfo;
  jpeg_set_colorspace(&cinfo, ycck ? JCS_YCCK : JCS_CMYK);  // both write the Adobe marker
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  if (!icc.empty()) jpeg_write_icc_profile(&cinfo, icc.data(), static_cast<unsigned>(icc.size()));
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(ink.data()) + size_t(cinfo.next_scanline) * size_t(width) * 4;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  return jpeg.Finish();
}

// Compresses the picture as grey (its green) or colour, sequential or
// progressive, with a restart marker every `restartRows` rows of blocks (0: none).
inline std::vector<uint8_t> WriteJpegWith(const Bitmap& picture, bool grey, bool progressive, int restartRows = 0) {
  MemoryCompressor jpeg(picture.width(), picture.height(), grey ? 1 : 3, grey ? JCS_GRAYSCALE : JCS_RGB);
  jpeg_compress_struct& cinfo = jpeg.cinfo;
  jpeg_set_quality(&cinfo, 85, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  cinfo.restart_in_rows = restartRows;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t(picture.width()) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < picture.width(); ++x) {
      const Rgb c = picture.pixel(x, y);
      if (grey) {
        row[size_t(x)] = c.g;
      } else {
        row[3 * size_t(x)] = c.r;
        row[3 * size_t(x) + 1] = c.g;
        row[3 * size_t(x) + 2] = c.b;
      }
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  return jpeg.Finish();
}

}  // namespace dravonel::test
