#pragma once
#include <filesystem>
#include <string>

namespace dravonel {

// Where the four settings files (and the presets folder) live.  An absolute
// DRAVONEL_SETTINGS_DIR names the folder outright (another profile, a test's
// scratch folder).  Otherwise a portable copy keeps them beside its executable
// when that folder is writable; an installed copy (read-only folder) keeps
// them in $XDG_CONFIG_HOME/dravonel, or ~/.config/dravonel when
// XDG_CONFIG_HOME is unset, empty or not absolute.  The environment values are
// passed in (empty when unset) so the rule is testable; with none usable the
// executable's folder stays the answer and its files fail when written.
std::filesystem::path ChooseSettingsFolder(const std::filesystem::path& executableFolder,
                                           const std::string& xdgConfigHome, const std::string& home,
                                           const std::string& settingsDir = {});

// The same rule over this process's environment; creates the folder when it
// is not the executable's, so the first write finds it.
std::filesystem::path SettingsFolder(const std::filesystem::path& executableFolder);

// The folder of this process's executable (from /proc/self/exe); empty when
// it cannot be found.
std::filesystem::path ExecutableFolder();

}  // namespace dravonel
