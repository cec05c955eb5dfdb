#pragma once
#include <filesystem>
#include <string>

namespace dravonel {

// Where the four settings files live.  A portable copy keeps them beside its
// executable when that folder is writable; an installed copy (read-only
// folder) keeps them in $XDG_CONFIG_HOME/dravonel, or ~/.config/dravonel when
// XDG_CONFIG_HOME is unset, empty or not absolute.  The environment values are
// passed in (empty when unset) so the rule is testable; with neither usable
// the executable's folder stays the answer and its files fail when written.
std::filesystem::path ChooseSettingsFolder(const std::filesystem::path& executableFolder,
                                           const std::string& xdgConfigHome, const std::string& home);

// The same rule over this process's environment; creates the folder when it
// is the per-user one, so the first write finds it.
std::filesystem::path SettingsFolder(const std::filesystem::path& executableFolder);

}  // namespace dravonel
