/*
 * Picks the folder for the settings files by trying candidates in a fixed order and taking the
 * first usable one. ChooseSettingsFolder decides from its arguments and the state of the
 * executable's folder; SettingsFolder feeds it the environment and creates the chosen folder.
 */
#include "settings/SettingsFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace dravonel {

namespace fs = std::filesystem;

namespace {

// The error_code overload makes a missing or empty path count as not writable instead of throwing,
// so an unknown executable folder falls through to the next candidates.
bool WritableFolder(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

// An unset variable gives a null pointer, from which a std::string must not be built.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

fs::path ChooseSettingsFolder(const fs::path& executableFolder, const std::string& xdgConfigHome,
                              const std::string& home, const std::string& settingsDir) {
  if (!settingsDir.empty() && fs::path(settingsDir).is_absolute()) return fs::path(settingsDir);
  if (WritableFolder(executableFolder)) return executableFolder;
  // Relative values are ignored, as the base-directory convention asks.
  if (!xdgConfigHome.empty() && fs::path(xdgConfigHome).is_absolute()) return fs::path(xdgConfigHome) / "dravonel";
  if (!home.empty() && fs::path(home).is_absolute()) return fs::path(home) / ".config" / "dravonel";
  return executableFolder;
}

fs::path SettingsFolder(const fs::path& executableFolder) {
  const fs::path folder = ChooseSettingsFolder(executableFolder, Env("XDG_CONFIG_HOME"), Env("HOME"), Env("DRAVONEL_SETTINGS_DIR"));
  if (folder != executableFolder) {
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure shows later, as the settings file's own error
  }
  return folder;
}

fs::path ExecutableFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

}  // namespace dravonel
