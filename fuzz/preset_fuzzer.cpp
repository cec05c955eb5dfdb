// Feeds arbitrary text to the preset reader, over the defaults and over a
// record with every option set elsewhere.  What it takes must keep the
// model's invariants, and the preset written from it must read back to the
// same options, whatever they were read onto.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "settings/Presets.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "preset invariant broken: %s\n", what);
  std::abort();
}

dravonel::JobSettings Elsewhere() {
  using namespace dravonel;
  JobSettings s;
  s.Format = OutputFormat::Gif;
  s.Quality = 3;
  s.Filter = kNoListEntry;
  s.SizeRule = SizeMode::NoResize;
  s.NewWord = " x ";
  s.SetReplaceWithoutWarning(true);
  s.SetPictureLogoOn(true);
  s.PictureLogoFile = s.PictureLogoPathText = "logo.png";
  s.PictureLogoPicked = true;
  s.TextLogoColor = 30;
  s.Batch.Format = FormatOverride::Avif;
  s.Batch.NameTemplate = "{name}";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dravonel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const JobSettings& start : {JobSettings{}, Elsewhere()}) {
    JobSettings settings = start;
    DecodePreset(text, settings);
    if (settings.WarnOnCollision == settings.ReplaceWithoutWarning) Broken("collision boxes not opposite");
    if (settings.PictureLogoOn && settings.TextLogoOn) Broken("both logo kinds on");
    if (settings.Quality < 0 || settings.Quality > 100 || settings.Sharpness < 1 || settings.Sharpness > 5 ||
        settings.PngCompression < 0 || settings.PngCompression > 9) {
      Broken("a track bar off its range");
    }
    const std::string encoded = EncodePreset(settings);
    for (const JobSettings& other : {JobSettings{}, Elsewhere()}) {
      JobSettings again = other;
      DecodePreset(encoded, again);
      if (!(again == settings)) Broken("a preset does not read back as written");
    }
    if (EncodePreset(settings) != encoded) Broken("encoding is not stable");
  }
  return 0;
}
