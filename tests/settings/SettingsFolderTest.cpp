#include "settings/SettingsFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace dravonel {
namespace {

namespace fs = std::filesystem;

TEST(SettingsFolderTest, WritableExecutableFolderKeepsTheFilesBesideTheProgram) {
  test::TempDir dir;
  EXPECT_EQ(ChooseSettingsFolder(dir.path(), "/xdg", "/home/u"), dir.path());
  EXPECT_EQ(ChooseSettingsFolder(dir.path(), "/xdg", "/home/u", "relative/dir"), dir.path());  // ignored
}

// DRAVONEL_SETTINGS_DIR, when absolute, names the folder whatever else holds.
TEST(SettingsFolderTest, SettingsDirOverridesTheRule) {
  test::TempDir dir;
  EXPECT_EQ(ChooseSettingsFolder(dir.path(), "/xdg", "/home/u", "/profiles/b"), fs::path("/profiles/b"));
  EXPECT_EQ(ChooseSettingsFolder("/nonexistent-dravonel-folder/bin", "", "", "/profiles/b"), fs::path("/profiles/b"));
}

// An installed copy's folder cannot be written: the per-user folder is used.
TEST(SettingsFolderTest, UnwritableExecutableFolderFallsBackToTheUserConfigFolder) {
  const fs::path missing = "/nonexistent-dravonel-folder/bin";
  struct Case {
    std::string xdg, home, expected;
  };
  const Case cases[] = {
      {"/xdg", "/home/u", "/xdg/dravonel"},
      {"", "/home/u", "/home/u/.config/dravonel"},
      {"relative/cfg", "/home/u", "/home/u/.config/dravonel"},  // relative values are ignored
      {"", "", missing.string()},                               // nothing better: its files fail when written
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseSettingsFolder(missing, c.xdg, c.home), fs::path(c.expected)) << c.xdg << " | " << c.home;
  }
}

TEST(SettingsFolderTest, ReadOnlyFolderIsNotWritable) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  test::TempDir dir;
  const fs::path bin = dir.path() / "bin";
  fs::create_directory(bin);
  fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(ChooseSettingsFolder(bin, "", dir.path().string()), dir.path() / ".config" / "dravonel");
  fs::permissions(bin, fs::perms::owner_all);
}

}  // namespace
}  // namespace dravonel
