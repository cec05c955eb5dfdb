#pragma once
// What every fuzz target shares: the small limits it decodes under and the
// invariants every decoded picture must keep.  A broken invariant aborts, so
// libFuzzer and the replay program (ReplayMain.cpp) both report it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "formats/RowSource.h"
#include "platform/Bitmap.h"
#include "platform/DecodeLimits.h"
#include "platform/ImageError.h"

namespace dravonel::fuzz {

// Small enough that a few header bytes cannot make a run spend its time on
// huge blank canvases, large enough for every seed.
inline constexpr DecodeLimits kLimits{.maxPictureBytes = uint64_t{48} << 20, .maxScratchBytes = uint64_t{96} << 20};

[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

// A decoded picture: its storage is exactly what its size and layout declare,
// it keeps the limits it was decoded under, its palette fits its layout, and
// every row can be read to its last byte.
inline void CheckPicture(const Bitmap& b, const DecodeLimits& limits = kLimits) {
  if (b.width() < 0 || b.height() < 0) Broken("negative size");
  if (b.empty()) return;
  if (b.stride() != Bitmap::StrideFor(b.width(), b.layout())) Broken("stride does not match the layout");
  if (b.byteSize() != PictureBytes(b.width(), b.height(), b.layout())) Broken("storage does not match the size");
  if (WorkingPictureBytes(b.width(), b.height(), b.layout()) > limits.maxPictureBytes) Broken("picture past the limits");
  if (IsPaletteLayout(b.layout()) && b.palette().size() > static_cast<size_t>(MaxPaletteSize(b.layout())))
    Broken("palette larger than the layout addresses");
  volatile uint8_t sink = 0;
  for (int y = 0; y < b.height(); ++y) sink = sink ^ b.row(y)[0] ^ b.row(y)[b.stride() - 1];
  (void)b.pixel(b.width() - 1, b.height() - 1);
}

// Runs decode(): a picture is checked and returned; a refusal with ImageError
// is a fine answer (nothing); any other exception escaping a reader is a finding.
template <typename Decode>
std::optional<Bitmap> TryDecode(Decode&& decode, const DecodeLimits& limits = kLimits) {
  try {
    Bitmap picture = decode();
    CheckPicture(picture, limits);
    return picture;
  } catch (const ImageError&) {
    return std::nullopt;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "not an ImageError: %s\n", e.what());
    std::abort();
  }
}

// A reader's band source against its whole-picture read of the same bytes:
// bands of `bandRows` rows must give the whole read's rows and attributes,
// or refuse with its very text; a source not given (null) is a fine answer.
template <typename Whole, typename Open>
void CompareBands(Whole&& whole, Open&& open, int bandRows) {
  std::optional<Bitmap> picture;
  std::string refusal;
  try {
    picture = whole();
  } catch (const ImageError& e) {
    refusal = e.what();
  }
  try {
    std::unique_ptr<RowSource> rows = open();
    if (!rows) return;
    if (picture && (rows->width() != picture->width() || rows->height() != picture->height() ||
                    rows->blank().layout() != picture->layout() || rows->blank().palette() != picture->palette() ||
                    rows->blank().hasAlpha() != picture->hasAlpha() ||
                    rows->blank().transparent() != picture->transparent())) {
      Broken("bands of another form than the whole picture");
    }
    while (rows->rowsRead() < rows->height()) {
      const int top = rows->rowsRead();
      Bitmap band = rows->MakeBand(rows->height() - top < bandRows ? rows->height() - top : bandRows);
      rows->Read(band);
      if (!picture) continue;
      for (int y = 0; y < band.height(); ++y) {
        for (size_t i = 0; i < band.stride(); ++i) {
          if (band.row(y)[i] != picture->row(top + y)[i]) Broken("a band's rows differ from the whole picture's");
        }
      }
    }
    rows->Finish();
    if (!picture) Broken("bands decoded what the whole read refused");
  } catch (const ImageError& e) {
    if (picture) Broken("bands refused what the whole read decoded");
    if (refusal != e.what()) Broken("bands refused with another text");
  }
}

}  // namespace dravonel::fuzz
