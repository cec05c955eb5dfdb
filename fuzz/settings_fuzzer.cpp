// Feeds arbitrary bytes to the settings-file decoders: Setting.dat's record and
// the path record of SettingIst.dat, SettingPol.dat and SettingLog.dat, and
// Dravonel.ini's text.  Each must apply or refuse with its error; what it
// applied must keep the model's invariants and survive being written and read
// again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "settings/SettingsFiles.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "settings invariant broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dravonel;
  const std::span<const uint8_t> bytes(data, size);

  JobSettings settings;
  try {
    DecodeSettingsRecord(bytes, settings);
  } catch (const SettingsFileError&) {
    if (size >= kMainSettingsRecordSize) Broken("a whole record was refused");
  }
  if (settings.WarnOnCollision == settings.ReplaceWithoutWarning) Broken("collision boxes not opposite");
  if (settings.PictureLogoOn && settings.TextLogoOn) Broken("both logo kinds on");
  const auto encoded = EncodeSettingsRecord(settings);
  JobSettings again;
  DecodeSettingsRecord(encoded, again);
  if (EncodeSettingsRecord(again) != encoded) Broken("Setting.dat does not read back as written");

  try {
    const std::string path = DecodePathRecord(bytes);
    const auto record = EncodePathRecord(path);
    if (DecodePathRecord(record) != path) Broken("a path record does not read back as written");
  } catch (const SettingsFileError&) {
    if (size >= kPathRecordSize) Broken("a whole path record was refused");
  }

  const IniOptions ini =
      DecodeIniOptions(std::string_view(reinterpret_cast<const char*>(data), size));
  if (DecodeIniOptions(EncodeIniOptions(ini)) != ini) Broken("Dravonel.ini does not read back as written");
  return 0;
}
