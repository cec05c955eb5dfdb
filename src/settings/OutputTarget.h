#pragma once
// What a run writes: one of the format window's nine formats, or a newer
// format set in its place.

#include <optional>

#include "settings/ChoiceLists.h"
#include "settings/IniOptions.h"

namespace dravonel {

// The nine formats first, in OutputFormat's order.
enum class OutputTarget { Bmp, Jpg, Tga, Gif, Tif, Png, Pcx, Ico, Wmf, Webp, WebpLossless, Avif };

constexpr OutputTarget TargetOf(OutputFormat format) { return static_cast<OutputTarget>(static_cast<int>(format)); }

// The target a run writes: the override while one is set, else the window's format.
constexpr OutputTarget TargetOf(OutputFormat windowFormat, FormatOverride override) {
  switch (override) {
    case FormatOverride::Webp: return OutputTarget::Webp;
    case FormatOverride::WebpLossless: return OutputTarget::WebpLossless;
    case FormatOverride::Avif: return OutputTarget::Avif;
    case FormatOverride::None: break;
  }
  return TargetOf(windowFormat);
}

// The format window's format a target is, if it is one of the nine.
constexpr std::optional<OutputFormat> WindowFormatOf(OutputTarget target) {
  if (static_cast<int>(target) > static_cast<int>(OutputTarget::Wmf)) return std::nullopt;
  return static_cast<OutputFormat>(static_cast<int>(target));
}

static_assert(TargetOf(OutputFormat::Wmf) == OutputTarget::Wmf && TargetOf(OutputFormat::Tga) == OutputTarget::Tga &&
              TargetOf(OutputFormat::Ico) == OutputTarget::Ico);

}  // namespace dravonel
