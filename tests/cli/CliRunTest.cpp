// dravonel-cli as a batch tool: failures with reasons, questions, folders,
// saved settings, same-named outputs and interruption.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <thread>

#include "formats/JpegWriter.h"
#include "formats/PcxWriter.h"
#include "formats/TgaWriter.h"
#include "platform/BmpCodec.h"
#include "settings/SettingsFiles.h"
#include "support/TestSupport.h"

extern char** environ;

namespace dravonel::test {
namespace {

const std::string kCli = DRAVONEL_CLI_PATH;

class CliRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(in());
    fs::create_directory(out());
  }
  fs::path in() const { return tmp.path() / "in"; }
  fs::path out() const { return tmp.path() / "out"; }
  std::string Picture(const std::string& name, Rgb colour = {10, 20, 30}) {
    Bitmap b(8, 6, PixelLayout::Bits24);
    b.fill(colour);
    WriteFileBytes(in() / name, EncodeBmp(b));
    return ShellQuote((in() / name).string());
  }
  // Runs the program with `input` on standard input; stdout and stderr together.
  std::string Cli(const std::string& args, int* status, const std::string& input = "") {
    const fs::path stdinFile = tmp.path() / "stdin.txt";
    WriteFileBytes(stdinFile, std::vector<uint8_t>(input.begin(), input.end()));
    return CommandOutput(ShellQuote(kCli) + " " + args + " 2>&1 <" + ShellQuote(stdinFile.string()), status);
  }
  std::string Out() const { return "-o " + ShellQuote(out().string()); }

  TempDir tmp;
};

size_t Find(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  EXPECT_NE(at, std::string::npos) << "missing: " << text << "\n" << log;
  return at;
}

// The rest of the line that follows `text`.
std::string After(const std::string& log, const std::string& text) {
  const size_t at = Find(log, text);
  if (at == std::string::npos) return "";
  const size_t from = at + text.size();
  return log.substr(from, log.find('\n', from) - from);
}

TEST_F(CliRun, FailuresGiveTheirReasonsAndTheRunGoesOn) {
  const std::string a = Picture("a.bmp");
  WriteFileBytes(in() / "broken.png", {1, 2, 3});
  fs::create_directory(in() / "sub");
  const std::string c = Picture("c.bmp");
  const std::string broken = ShellQuote((in() / "broken.png").string());
  const std::string folder = ShellQuote((in() / "sub").string());
  int status = -1;
  std::string log = Cli(Out() + " " + a + " " + broken + " " + folder + " " + c, &status);
  EXPECT_EQ(status, 1);
  Find(log, "skipping folder " + (in() / "sub").string() + " (folders are not searched)");
  const std::string reason = After(log, "Невозможно загрузить файл broken.png!\n  ");
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(log.find("Продолжить"), std::string::npos) << "no question unless asked for";
  EXPECT_EQ(After(log, "failed: " + (in() / "broken.png").string() + ": "), reason);
  Find(log, "2 written, 1 skipped, 1 failed");
  EXPECT_TRUE(fs::exists(out() / "c_thumb.jpg"));

  // A target too large for the resizer says so the same way.
  log = Cli("--size px:100000 --overwrite yes " + Out() + " " + a + " " + c, &status);
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(After(log, "Ошибка изменения размера файла a.bmp!\n  ").empty());
  EXPECT_FALSE(After(log, "failed: " + (in() / "c.bmp").string() + ": ").empty());

  fs::remove(out() / "c_thumb.jpg");
  log = Cli("--stop-on-error " + Out() + " " + broken + " " + c, &status);
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(fs::exists(out() / "c_thumb.jpg"));
  Find(log, "1 not processed");

  for (const auto& [answer, written] : {std::pair<std::string, bool>{"n\n", false}, {"y\n", true}}) {
    log = Cli("--ask-on-error " + Out() + " " + broken + " " + c, &status, answer);
    Find(log, "Продолжить обработку других файлов? [y/n]");
    EXPECT_EQ(fs::exists(out() / "c_thumb.jpg"), written) << answer;
  }
}

TEST_F(CliRun, MessagesQuoteHostileNamesAndSayTheDecodersOwnWords) {
  const std::string hostile = "a\nb\x1b[2J.png";  // a newline and "clear the screen"
  WriteFileBytes(in() / hostile, {1, 2, 3});
  WriteFileBytes(in() / "noise.jpg", {1, 2, 3});
  // A JPEG XL stream that libjxl refuses after tracing its steps to stderr.
  WriteFileBytes(in() / "noise.jxl", {0xFF, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16});
  const std::string b = Picture("b.bmp");
  fs::create_directory(out() / "b_thumb.jpg");  // a folder where the file should go
  int status = -1;
  const std::string log = Cli("--overwrite yes " + Out() + " " + ShellQuote((in() / hostile).string()) + " " +
                                  ShellQuote((in() / "noise.jpg").string()) + " " +
                                  ShellQuote((in() / "noise.jxl").string()) + " " + b,
                              &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  // The run tells the CLI which text is the name, so it is quoted whole, as ls quotes it.
  EXPECT_FALSE(After(log, "Невозможно загрузить файл 'a'$'\\n''b'$'\\033''[2J.png'!\n  ").empty());
  Find(log, "failed: '" + in().string() + "/a'$'\\n''b'$'\\033''[2J.png': ");
  // libjpeg's text, not its message number.
  EXPECT_EQ(After(log, "failed: " + (in() / "noise.jpg").string() + ": "), "Not a JPEG file: starts with 0x01 0x02");
  EXPECT_EQ(log.find("lib/jxl"), std::string::npos) << log;
  // A failed write, as a full disk: its reason on the next line, as every failure's.
  EXPECT_FALSE(After(log, "Невозможно записать файл " + (out() / "b_thumb.jpg").string() + "!\n  ").empty()) << log;
}

// Inputs that went away or are no regular files fail alone, with their reason;
// a FIFO is never opened for reading (it would block the run).
TEST_F(CliRun, GoneFilesLinksAndFifosFailAloneAndTheRunGoesOn) {
  const fs::path gone = in() / "gone.bmp", dangling = in() / "dangling.bmp", fifo = in() / "fifo.bmp";
  fs::create_symlink(in() / "nowhere.bmp", dangling);
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  for (const bool goneFirst : {true, false}) {
    SCOPED_TRACE(goneFirst ? "gone first" : "picture first");
    fs::remove_all(out());
    fs::create_directory(out());
    const std::string a = Picture("a.bmp"), c = Picture("c.bmp");
    const std::string rest = ShellQuote(dangling.string()) + " " + ShellQuote(fifo.string()) + " " + c;
    int status = -1;
    const std::string log = Cli(Out() + " " + (goneFirst ? ShellQuote(gone.string()) + " " + a : a + " " +
                                ShellQuote(gone.string())) + " " + rest, &status);
    EXPECT_EQ(status, 1) << log;
    EXPECT_TRUE(fs::exists(out() / "a_thumb.jpg")) << log;
    EXPECT_TRUE(fs::exists(out() / "c_thumb.jpg")) << log;
    EXPECT_NE(After(log, "failed: " + gone.string() + ": ").find("No such file"), std::string::npos);
    EXPECT_NE(After(log, "failed: " + dangling.string() + ": ").find("No such file"), std::string::npos);
    EXPECT_EQ(After(log, "failed: " + fifo.string() + ": "), "Not a regular file: " + fifo.string());
    Find(log, "2 written, 0 skipped, 3 failed");
  }
}

// A photo cut short is decoded as far as it goes, but never passes as good:
// its warning under the name, "damaged" in the summary, exit status 1; with
// --strict it is refused like any file that cannot be loaded.
TEST_F(CliRun, DamagedFilesAreListedAndRefusedWhenStrict) {
  // Detailed enough that its first tenth lies past the tables, in the picture data.
  Bitmap photo(320, 240, PixelLayout::Bits24);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      photo.setPixel(x, y, Rgb{static_cast<uint8_t>(x * 7 ^ y * 13), static_cast<uint8_t>(x * y), static_cast<uint8_t>(y * 3)});
  const std::vector<uint8_t> whole = EncodeJpeg(photo, 90);
  WriteFileBytes(in() / "cut.jpg", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 10)));
  const std::string cut = ShellQuote((in() / "cut.jpg").string());
  const std::string good = Picture("good.bmp");
  int status = -1;
  std::string log = Cli(Out() + " " + cut + " " + good, &status);
  EXPECT_EQ(status, 1) << log;
  EXPECT_TRUE(fs::exists(out() / "cut_thumb.jpg"));
  EXPECT_EQ(After(log, "dravonel-cli: damaged file cut.jpg, processed from what could be decoded:\n  "),
            "Premature end of JPEG file");
  Find(log, "damaged: " + (in() / "cut.jpg").string() + " -> " + (out() / "cut_thumb.jpg").string() +
                ": Premature end of JPEG file");
  Find(log, "2 written, 0 skipped, 0 failed, 1 damaged");

  fs::remove(out() / "cut_thumb.jpg");
  log = Cli("--strict " + Out() + " --overwrite yes " + cut + " " + good, &status);
  EXPECT_EQ(status, 1) << log;
  EXPECT_FALSE(fs::exists(out() / "cut_thumb.jpg"));
  EXPECT_EQ(After(log, "Невозможно загрузить файл cut.jpg!\n  "), "Premature end of JPEG file");
  Find(log, "1 written, 0 skipped, 1 failed");

  // A whole file says nothing of the kind.
  log = Cli("--strict --overwrite yes " + Out() + " " + good, &status);
  EXPECT_EQ(status, 0) << log;
  EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
}

// A rerun into a folder that holds every output, keeping them: no source is
// read, so sources that have since become unreadable are not even noticed.
TEST_F(CliRun, KeptOutputsAreDecidedBeforeTheSourcesAreRead) {
  std::string files;
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"}) files += " " + Picture(n);
  int status = -1;
  std::string log = Cli("-j 2 " + Out() + files, &status);
  ASSERT_EQ(status, 0) << log;
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"}) WriteFileBytes(in() / n, {'B', 'M', 1});
  const std::vector<uint8_t> before = ReadFileBytes(out() / "c_thumb.jpg");
  for (const std::string jobs : {"1", "2"}) {
    log = Cli("-j " + jobs + " --overwrite no " + Out() + files, &status);
    EXPECT_EQ(status, 1) << log;
    EXPECT_EQ(log.find("Невозможно загрузить"), std::string::npos) << log;
    Find(log, "0 written, 5 skipped, 0 failed");
  }
  EXPECT_EQ(ReadFileBytes(out() / "c_thumb.jpg"), before);
  // Replacing them reads the sources, which now fail.
  log = Cli("--overwrite yes " + Out() + files, &status);
  Find(log, "0 written, 0 skipped, 5 failed");
}

TEST_F(CliRun, OverwriteQuestionsComeInArgumentOrderAndNameTheTarget) {
  std::string files;
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"}) files += " " + Picture(n);
  for (const char* n : {"a_thumb.jpg", "c_thumb.jpg", "d_thumb.jpg", "e_thumb.jpg"}) WriteFileBytes(out() / n, {7});
  int status = -1;
  // "n" for a, "y" for c, "N" (no to all) for d, so e is not asked about.
  const std::string log = Cli("-j 3 --overwrite ask " + Out() + files, &status, "n\ny\nN\n");
  const size_t qa = Find(log, "File exists: " + (out() / "a_thumb.jpg").string() + "\n");
  const size_t qc = Find(log, "File exists: " + (out() / "c_thumb.jpg").string() + "\n");
  const size_t qd = Find(log, "File exists: " + (out() / "d_thumb.jpg").string() + "\n");
  EXPECT_LT(qa, qc);
  EXPECT_LT(qc, qd);
  EXPECT_EQ(log.find("File exists: " + (out() / "e_thumb.jpg").string()), std::string::npos);
  for (const auto& [name, kept] : {std::pair<const char*, bool>{"a_thumb.jpg", true}, {"c_thumb.jpg", false},
                                   {"d_thumb.jpg", true}, {"e_thumb.jpg", true}}) {
    EXPECT_EQ(ReadFileBytes(out() / name) == std::vector<uint8_t>{7}, kept) << name;
  }
  EXPECT_TRUE(fs::exists(out() / "b_thumb.jpg"));
  EXPECT_EQ(status, 1);

  // Writing a picture over itself is said to be so.
  const std::string again =
      Cli("--overwrite ask --naming keep --format bmp -o " + ShellQuote(in().string()) + " " + Picture("a.bmp"),
          &status, "n\n");
  Find(again, "File exists: " + (in() / "a.bmp").string() + " (one of this run's own source files)");
}

TEST_F(CliRun, SameNamedSourcesGiveSeparateOutputsListedInTheSummary) {
  Bitmap b(4, 4, PixelLayout::Bits24);
  b.fill({1, 2, 3});
  WriteFileBytes(in() / "h.bmp", EncodeBmp(b));
  WriteFileBytes(in() / "h.pcx", EncodePcx(b));
  WriteFileBytes(in() / "h.tga", EncodeTga(b));
  std::string files;
  for (const char* n : {"h.bmp", "h.pcx", "h.tga"}) files += " " + ShellQuote((in() / n).string());
  int status = -1;
  const std::string log = Cli("--overwrite yes -j 2 " + Out() + files, &status);
  EXPECT_EQ(status, 0) << log;
  Find(log, "renamed: " + (in() / "h.pcx").string() + " -> " + (out() / "h_thumb_2.jpg").string());
  Find(log, "renamed: " + (in() / "h.tga").string() + " -> " + (out() / "h_thumb_3.jpg").string());
  Find(log, "3 written, 0 skipped, 0 failed");
}

TEST_F(CliRun, WhiteTextIsDrawn) {
  Bitmap black(120, 60, PixelLayout::Bits24);
  WriteFileBytes(in() / "k.bmp", EncodeBmp(black));
  int status = -1;
  const std::string log = Cli("--format bmp --size none --text Hi --font-size 24 --color white " + Out() + " " +
                                  ShellQuote((in() / "k.bmp").string()),
                              &status);
  ASSERT_EQ(status, 0) << log;
  const Bitmap got = ReadBmp(ReadFileBytes(out() / "k_thumb.bmp"));
  int white = 0;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x) white += got.pixel(x, y) == Rgb{255, 255, 255};
  EXPECT_GT(white, 20);
}

TEST_F(CliRun, SavedSettingsHoldEveryOption) {
  const fs::path saved = tmp.path() / "Setting.dat";
  int status = -1;
  Cli("--overwrite yes --format png --size percent:30 --naming word:small --save-settings " +
          ShellQuote(saved.string()),
      &status);
  EXPECT_EQ(status, 0);
  JobSettings s;
  ASSERT_TRUE(ReadSettingsFile(s, saved));
  EXPECT_TRUE(s.ReplaceWithoutWarning);
  EXPECT_FALSE(s.WarnOnCollision);
  EXPECT_EQ(s.Format, OutputFormat::Png);
  EXPECT_EQ(s.SizeRule, SizeMode::PercentKeepAspect);
  EXPECT_EQ(s.SizePercent, "30");
  EXPECT_EQ(s.NewWord, "small");
  const std::string log = Cli("--save-settings " + ShellQuote((tmp.path() / "no" / "S.dat").string()), &status);
  EXPECT_EQ(status, 2);
  Find(log, "cannot write settings file");
}

// Presets live in the folder DRAVONEL_SETTINGS_DIR names, here a scratch folder.
class CliPresets : public CliRun {
 protected:
  void SetUp() override {
    CliRun::SetUp();
    ASSERT_EQ(::setenv("DRAVONEL_SETTINGS_DIR", (tmp.path() / "settings").c_str(), 1), 0);
  }
  void TearDown() override { ::unsetenv("DRAVONEL_SETTINGS_DIR"); }
};

// The options stored by --save-preset give, through --preset, the very bytes
// they give when typed; a logo named relative to one folder is found from another.
TEST_F(CliPresets, PresetGivesTheOutputsOfTheOptionsItWasSavedFrom) {
  Bitmap logo(4, 3, PixelLayout::Bits24);
  logo.fill(Rgb{200, 0, 0});
  WriteFileBytes(in() / "logo.bmp", EncodeBmp(logo));
  const std::string pictures = Picture("a.bmp", {10, 200, 30}) + " " + Picture("b.bmp", {90, 20, 130});
  const std::vector<std::string> optionSets = {
      "--format png --size custom:40x30 --filter lanczos3 --sharpness 3 --naming word:small --logo logo.bmp "
      "--place top-right --background black --keep-alpha",
      "--format gif --gif-palette netscape --gif-dither stucki --size percent:300 --naming fixed:pic --shrink-only",
      "--format webp --quality 40 --size px:20 --naming keep --auto-orient off",
  };
  for (size_t i = 0; i < optionSets.size(); ++i) {
    SCOPED_TRACE(optionSets[i]);
    const fs::path typed = tmp.path() / ("typed" + std::to_string(i)), viaPreset = tmp.path() / ("preset" + std::to_string(i));
    fs::create_directory(typed);
    fs::create_directory(viaPreset);
    const std::string name = "set " + std::to_string(i);
    const std::string cdIn = "cd " + ShellQuote(in().string()) + " && ";
    int status = -1;
    std::string log = CommandOutput(cdIn + ShellQuote(kCli) + " -q " + optionSets[i] + " -o " +
                                        ShellQuote(typed.string()) + " " + pictures + " 2>&1",
                                    &status);
    ASSERT_EQ(status, 0) << log;
    // Stored without inputs, from the pictures' folder; used from another.
    log = CommandOutput(cdIn + ShellQuote(kCli) + " " + optionSets[i] + " --save-preset " + ShellQuote(name) + " 2>&1",
                        &status);
    ASSERT_EQ(status, 0) << log;
    log = Cli("-q --preset " + ShellQuote(name) + " -o " + ShellQuote(viaPreset.string()) + " " + pictures, &status);
    ASSERT_EQ(status, 0) << log;
    size_t outputs = 0;
    for (const auto& entry : fs::directory_iterator(typed)) {
      ++outputs;
      const fs::path other = viaPreset / entry.path().filename();
      ASSERT_TRUE(fs::exists(other)) << other;
      EXPECT_EQ(ReadFileBytes(entry.path()), ReadFileBytes(other)) << other;
    }
    EXPECT_EQ(outputs, 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(viaPreset), fs::directory_iterator()), 2);
  }
}

TEST_F(CliPresets, ListShowsBuiltInsFirstThenTheSavedOnes) {
  int status = -1;
  for (const char* name : {"zoom", "Отпуск", "alpha"}) {
    Cli(std::string("--quality 5 --save-preset ") + ShellQuote(name), &status);
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(Cli("--list-presets", &status),
            "web (built-in)\nemail (built-in)\nthumbs (built-in)\nsquare (built-in)\nalpha\nzoom\nОтпуск\n");
  EXPECT_EQ(status, 0);
  // A built-in's name is refused before anything is written or run.
  const std::string log = Cli("--save-preset email " + Out() + " " + Picture("a.bmp"), &status);
  EXPECT_EQ(status, 2);
  Find(log, "'email' is a built-in preset and cannot be replaced");
  EXPECT_TRUE(fs::is_empty(out()));
  // The built-in itself: WebP at its size, whatever folder the presets are in.
  Cli("-q --preset thumbs " + Out() + " " + Picture("b.bmp"), &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::exists(out() / "b_thumb.webp"));
}

// --variant: the options given beside it apply over each preset, as after
// --preset; each variant's files are the ones its own run writes, its counts
// are summed up apart, and a bad variant is refused before anything is written.
TEST_F(CliPresets, VariantsWriteWhatTheirPresetsWriteAloneAndCountApart) {
  const std::string pictures = Picture("a.bmp", {10, 200, 30}) + " " + Picture("b.bmp", {90, 20, 130});
  int status = -1;
  std::string log = Cli("--variant thumbs=t --variant email=mail/e --naming word:v --keep-dates -j 2 " + Out() + " " +
                            pictures + " " + ShellQuote((in() / "gone.bmp").string()),
                        &status);
  EXPECT_EQ(status, 1) << log;  // the missing file
  Find(log, "[thumbs] 2 written, 0 skipped, 1 failed\n[email] 2 written, 0 skipped, 1 failed\n4 written, 0 skipped, 2 failed");
  for (const auto& [preset, folder] : {std::pair{"thumbs", "t"}, std::pair{"email", "mail/e"}}) {
    const fs::path alone = tmp.path() / preset;
    fs::create_directory(alone);
    Cli("-q --preset " + std::string(preset) + " --naming word:v --keep-dates -o " + ShellQuote(alone.string()) + " " +
            pictures,
        &status);
    ASSERT_EQ(status, 0);
    for (const char* name : {"a", "b"}) {
      const std::string file = std::string(name) + "_v" + (std::string(preset) == "thumbs" ? ".webp" : ".jpg");
      EXPECT_EQ(ReadFileBytes(alone / file), ReadFileBytes(out() / folder / file)) << preset << " " << file;
      EXPECT_EQ(fs::last_write_time(alone / file), fs::last_write_time(out() / folder / file));
    }
  }
  EXPECT_FALSE(fs::exists(out() / "a_v.jpg"));  // -o itself gets only the variants' folders

  for (const char* bad : {"--variant thumbs=../up", "--variant nothing=x", "--variant web=x --variant email=x/"}) {
    fs::remove_all(out());
    fs::create_directory(out());
    log = Cli(std::string(bad) + " " + Out() + " " + pictures, &status);
    EXPECT_EQ(status, 2) << bad << "\n" << log;
    EXPECT_TRUE(fs::is_empty(out())) << bad;
  }
}

// A run ended by a signal while writing a large output leaves neither a
// partial output nor a temporary file, and ends by that signal.
TEST_F(CliRun, InterruptedRunsLeaveNothingBehind) {
  Bitmap big(2400, 1600, PixelLayout::Bits24);
  WriteFileBytes(in() / "big.bmp", EncodeBmp(big));
  const uint64_t fullSize = fs::file_size(in() / "big.bmp");
  std::string inputPath = (in() / "big.bmp").string(), dest = out().string();
  std::vector<std::string> args = {kCli, "-q", "--size", "none", "--format", "bmp", "--overwrite", "yes", "-o",
                                   dest, inputPath};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = [&] {
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, kCli.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    return pid;
  };
  // The write comes last: signals are sent over the second half of a run's time.
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  ASSERT_EQ(::waitpid(start(), &status, 0) > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0, true);
  const auto full = std::chrono::steady_clock::now() - t0;
  int killedWhileRunning = 0;
  for (int k = 0; k < 8; ++k) {
    const int sig = k % 2 ? SIGTERM : SIGINT;
    fs::remove(out() / "big_thumb.bmp");
    const pid_t pid = start();
    std::this_thread::sleep_for(full * (50 + 6 * k) / 100);
    ::kill(pid, sig);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
      ++killedWhileRunning;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0);  // it finished first
    }
    for (const auto& e : fs::directory_iterator(out())) {
      EXPECT_EQ(e.path().filename(), "big_thumb.bmp") << "left behind: " << e.path();
      EXPECT_EQ(fs::file_size(e.path()), fullSize) << "a partial output";
    }
  }
  EXPECT_GT(killedWhileRunning, 0);
}

}  // namespace
}  // namespace dravonel::test
