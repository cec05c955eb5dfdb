#pragma once
// A picture read a band of rows at a time, top to bottom, for callers that
// never need it whole (a picture that is only scaled down).  The rows are
// those the format's whole-picture reader gives, in its layout, with the same
// errors and warnings.

#include <stdexcept>

#include "platform/Bitmap.h"

namespace dravonel {

class RowSource {
 public:
  virtual ~RowSource() = default;
  RowSource(const RowSource&) = delete;
  RowSource& operator=(const RowSource&) = delete;

  int width() const { return blank_.width(); }
  int height() const { return height_; }
  // The picture's layout, palette, alpha flag and transparency mark, in a
  // bitmap of its width without rows.
  const Bitmap& blank() const { return blank_; }
  int rowsRead() const { return rowsRead_; }

  // A band to read `rows` rows into: the picture's width, layout, palette,
  // alpha flag and mark.
  Bitmap MakeBand(int rows) const {
    Bitmap band(blank_.width(), rows, blank_.layout(), Bitmap::Fill::Uninitialized);
    band.setPalette(blank_.palette());
    band.setHasAlpha(blank_.hasAlpha());
    band.setTransparent(blank_.transparent(), blank_.transparentColour());
    return band;
  }

  // Decodes the next band.height() rows (no more than are left) into `band`,
  // made by MakeBand.  Throws the reader's ImageError for damage met on the
  // way, as the whole-picture reader would.
  void Read(Bitmap& band) {
    if (band.width() != width() || band.layout() != blank_.layout() || band.height() < 1 ||
        band.height() > height_ - rowsRead_) {
      throw std::invalid_argument("A band must take the picture's next rows");
    }
    ReadRows(band);
    rowsRead_ += band.height();
  }

  // After the last row: reads what follows the rows as the whole-picture
  // reader does, with its errors and warnings.
  void Finish() {
    if (rowsRead_ != height_) throw std::logic_error("Rows of the picture are still to be read");
    FinishRows();
  }

 protected:
  RowSource() = default;
  virtual void ReadRows(Bitmap& band) = 0;
  virtual void FinishRows() = 0;

  Bitmap blank_;
  int height_ = 0;

 private:
  int rowsRead_ = 0;
};

}  // namespace dravonel
