#pragma once
// What every fuzz target shares: the small limits it decodes under and the
// invariants every decoded picture must keep.  A broken invariant aborts, so
// libFuzzer and the replay program (ReplayMain.cpp) both report it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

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

}  // namespace dravonel::fuzz
