// The command line's language: the pipeline's messages follow --lang, then
// LC_ALL, LC_MESSAGES and LANG; Russian by default.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/TestSupport.h"

namespace dravonel::test {
namespace {

// Runs the built command-line program as a child process under a chosen locale environment and set
// of options, gives it a .png file that is plain text, and reads the load failure it prints to
// learn which language was picked. Each table row travels through the fixture's parameter into the
// one parameterised test, which builds the shell command from it. A separate test covers a
// language code the program refuses.
struct LanguageCase {
  const char* environment;
  const char* options;
  const char* expected;  // the load failure as printed
};

class CliLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(CliLanguage, LoadFailureMessage) {
  const LanguageCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir / "плохой файл.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
  fs::create_directory(dir / "out");
  int status = 0;
  // The locale variables inherited from the machine running the tests are removed first, so they
  // cannot outrank the row's own. LANG is not removed, so a row has to set it. The environment and
  // options go in unquoted, so the shell splits them: "LANG=ru_RU.UTF-8 LC_MESSAGES=en_GB.UTF-8"
  // becomes two assignments.
  const std::string out = CommandOutput("env -u LC_ALL -u LC_MESSAGES -u LANGUAGE " + std::string(c.environment) + " " +
                                            ShellQuote(DRAVONEL_CLI_PATH) + " -q " + c.options + " -o " +
                                            ShellQuote((dir / "out").string()) + " " +
                                            ShellQuote((dir / "плохой файл.png").string()) + " 2>&1 </dev/null",
                                        &status);
  EXPECT_EQ(status, 1) << out;
  // The added newline pins the end of the message, so nothing may follow the exclamation mark on
  // that line.
  EXPECT_NE(out.find(std::string(c.expected) + "\n"), std::string::npos) << out;
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, CliLanguage,
    ::testing::Values(LanguageCase{"LANG=en_US.UTF-8", "", "Cannot load file плохой файл.png!"},
                      LanguageCase{"LANG=ru_RU.UTF-8", "", "Невозможно загрузить файл плохой файл.png!"},
                      LanguageCase{"LANG=C.UTF-8", "", "Невозможно загрузить файл плохой файл.png!"},
                      LanguageCase{"LANG=ru_RU.UTF-8 LC_MESSAGES=en_GB.UTF-8", "", "Cannot load file плохой файл.png!"},
                      LanguageCase{"LANG=en_US.UTF-8 LC_ALL=C", "", "Невозможно загрузить файл плохой файл.png!"},
                      LanguageCase{"LANG=ru_RU.UTF-8", "--lang en", "Cannot load file плохой файл.png!"},
                      LanguageCase{"LANG=en_US.UTF-8", "--lang ru", "Невозможно загрузить файл плохой файл.png!"},
                      // The text logo brings up Qt's GUI side; the translation still applies.
                      LanguageCase{"LANG=en_US.UTF-8", "--text Hi", "Cannot load file плохой файл.png!"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) {
      std::string name = std::to_string(info.index) + "_" + info.param.environment + "_" + info.param.options;
      for (char& c : name) {
        // GoogleTest takes only letters, digits and underscores in a name, so row 0 becomes
        // 0_LANG_en_US_UTF_8_.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(CliLanguageOption, UnknownLanguageIsAUsageError) {
  int status = 0;
  const std::string out =
      CommandOutput(ShellQuote(DRAVONEL_CLI_PATH) + " --lang de -o /tmp x.png 2>&1 </dev/null", &status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("--lang"), std::string::npos) << out;
}

}  // namespace
}  // namespace dravonel::test
