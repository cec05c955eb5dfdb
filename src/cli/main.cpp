// dravonel-cli: the batch pipeline without windows.

#include <malloc.h>
#include <unistd.h>

#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch/BatchRun.h"
#include "batch/OutputFile.h"
#include "batch/OutputNaming.h"
#include "qt/QtTextRasterizer.h"
#include "settings/JobSettings.h"
#include "settings/SettingsFiles.h"

namespace fs = std::filesystem;
using namespace dravonel;

namespace {

constexpr const char* kVersion = "dravonel-cli 5.0";

constexpr const char* kUsage =
    "Usage: dravonel-cli [OPTIONS] -o FOLDER FILE...\n"
    "Reduce or enlarge pictures in a batch, as the Dravonel window does.\n"
    "\n"
    "  -o, --output FOLDER        destination folder (must exist)\n"
    "      --settings FILE        start from the options of a Setting.dat (default: built-in defaults)\n"
    "      --save-settings FILE   write the resulting options as a Setting.dat\n"
    "      --format F             bmp, jpg, gif, tga, tif, png, pcx, ico, wmf (default jpg)\n"
    "      --bmp-depth N          1, 4, 8, 16, 24, 32\n"
    "      --quality N            JPEG quality 0..100 (default 65)\n"
    "      --png-level N          PNG compression 0..9 (default 9)\n"
    "      --gif-palette P        windows20, halftone256, gray4, blackwhite, gray256, netscape, optimized\n"
    "      --gif-dither D         floyd-steinberg, stucki, sierra, jarvis, stevenson-arce, burkes, nearest\n"
    "      --gif-compression C    lzw, rle\n"
    "      --size RULE            px:N, percent:N, cm:N, mm:N, custom:WxH, none (default px:100)\n"
    "      --filter F             box, hermite, triangle, bell, bspline, lanczos3, mitchell, none\n"
    "      --sharpness N          1..5 (1: no sharpening)\n"
    "      --naming RULE          thumb, number, from:N, word:W, fixed:NAME, keep (default thumb)\n"
    "      --overwrite MODE       ask, yes, no (default: ask on a terminal, else no)\n"
    "      --logo FILE            stamp a picture logo\n"
    "      --logo-percent N       scale the logo to N % of the picture's longer side\n"
    "      --text TEXT            stamp a text logo\n"
    "      --font NAME            font family of the text logo (see --list-fonts; default: the user-interface font)\n"
    "      --font-size N          8 9 10 11 12 14 16 18 20 22 24 26 28 36 48 72 (default 12)\n"
    "      --font-style S         regular, bold, italic, underline\n"
    "      --color C              black, white, red, ... or #RRGGBB\n"
    "      --place P              top-left, top-right, centre, bottom-left, bottom-right\n"
    "      --list-fonts           print the font list and exit\n"
    "  -j, --jobs N               files processed in parallel (default: number of cores)\n"
    "      --stop-on-error        stop at the first file that cannot be loaded or resized\n"
    "  -q, --quiet                no progress line, no summary\n"
    "  -h, --help                 this text\n"
    "      --version              program version\n"
    "\n"
    "Exit status: 0 every file written, 1 a file failed or was skipped, 2 usage error.\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int ParseInt(const std::string& option, const std::string& text, int lo, int hi) {
  int32_t v = 0;
  if (!ParseWholeNumber(text, v) || v < lo || v > hi) {
    throw UsageError("invalid value '" + text + "' for " + option + " (expected " + std::to_string(lo) + ".." +
                     std::to_string(hi) + ")");
  }
  return v;
}

template <typename T>
T Choose(const std::string& option, const std::string& text, const std::vector<std::pair<std::string, T>>& table) {
  const std::string key = Lower(text);
  for (const auto& [name, value] : table) {
    if (key == name) return value;
  }
  std::string names;
  for (const auto& entry : table) names += (names.empty() ? "" : ", ") + entry.first;
  throw UsageError("invalid value '" + text + "' for " + option + " (expected one of: " + names + ")");
}

std::optional<Rgb> ParseHexColor(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  unsigned v = 0;
  for (size_t i = 1; i < 7; ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10);
  }
  return Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// The terminal side of the run: messages to standard error, questions on the terminal.
class CliHost final : public RunHost {
 public:
  enum class OverwriteMode { Ask, Yes, No };

  CliHost(bool interactive, bool stopOnError, OverwriteMode overwrite)
      : interactive_(interactive), stopOnError_(stopOnError), overwrite_(overwrite) {}

  void ShowMessage(const std::string& text) override {
    std::lock_guard lock(mutex_);
    ClearProgressLocked();
    std::cerr << Printable(text) << "\n";
  }

  bool AskYesNo(const std::string& text) override {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    if (!interactive_) {
      if (stopOnError_) stopped_ = true;
      return !stopOnError_;
    }
    ClearProgressLocked();
    const bool yes = AskLocked(Printable(text) + " [y/n] ");
    if (!yes) stopped_ = true;
    return yes;
  }

  void ShowOverwriteWindow(OverwriteState& state) override {
    std::lock_guard lock(mutex_);
    if (shared_.CheckBoxWarning) {
      state = shared_;
      return;
    }
    if (overwrite_ == OverwriteMode::Ask && interactive_) {
      ClearProgressLocked();
      std::cerr << "Файл с таким именем существует! Заменить?\n";
      const std::string answer = ReadAnswerLocked("[y]es, [n]o, [a]ll yes, [N]one (no to all): ");
      shared_.OverwriteAnswer = (answer == "y" || answer == "a") ? 1 : 0;
      shared_.CheckBoxWarning = (answer == "a" || answer == "N");
    } else {
      shared_.OverwriteAnswer = overwrite_ == OverwriteMode::Yes ? 1 : 0;
    }
    state = shared_;
  }

  void ProcessPendingMessages() override {}
  void SetProgress(int) override {}

  bool stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }

  void Progress(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::cerr << "\r\033[K" << line << std::flush;
    progressShown_ = true;
  }
  void ClearProgress() {
    std::lock_guard lock(mutex_);
    ClearProgressLocked();
  }

 private:
  static std::string Printable(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
  }
  void ClearProgressLocked() {
    if (progressShown_) std::cerr << "\r\033[K" << std::flush;
    progressShown_ = false;
  }
  bool AskLocked(const std::string& prompt) {
    const std::string a = ReadAnswerLocked(prompt);
    return a == "y" || a == "yes" || a == "д" || a == "да";
  }
  std::string ReadAnswerLocked(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return "n";
    if (line == "N") return line;
    return Lower(line);
  }

  std::mutex mutex_;
  bool interactive_;
  bool stopOnError_;
  OverwriteMode overwrite_;
  OverwriteState shared_;
  bool stopped_ = false;
  bool progressShown_ = false;
};

struct Options {
  JobSettings settings;
  std::string output;
  std::vector<std::string> files;
  std::optional<std::string> settingsIn, settingsOut;
  std::optional<std::string> font;
  std::optional<Rgb> customColor;
  std::optional<CliHost::OverwriteMode> overwrite;
  int jobs = 0;
  bool quiet = false, stopOnError = false, listFonts = false, help = false, version = false;
  bool needText = false;
};

// Keyword to enumerator of a radio group, aliases after their keyword.
template <typename E, size_t N>
std::vector<std::pair<std::string, E>> Keywords(const std::array<Choice<E>, N>& group) {
  std::vector<std::pair<std::string, E>> table;
  for (const Choice<E>& c : group) {
    table.emplace_back(c.keyword, c.value);
    if (!c.alias.empty()) table.emplace_back(c.alias, c.value);
  }
  return table;
}

// Keyword to list position.
template <typename T, size_t N>
std::vector<std::pair<std::string, int32_t>> PositionKeywords(const std::array<Choice<T>, N>& list) {
  std::vector<std::pair<std::string, int32_t>> table;
  for (size_t i = 0; i < N; ++i) {
    table.emplace_back(list[i].keyword, static_cast<int32_t>(i));
    if (!list[i].alias.empty()) table.emplace_back(list[i].alias, static_cast<int32_t>(i));
  }
  return table;
}

std::optional<Rgb> NamedColour(const std::string& text) {
  for (const ColourChoice& c : kColourList) {
    if (!c.keyword.empty() && Lower(text) == c.keyword) return c.colour;
  }
  return std::nullopt;
}

Options ParseArguments(int argc, char** argv) {
  Options o;
  // Options apply after --settings is read, whatever their order.
  std::vector<std::pair<std::string, std::string>> settingArgs;
  auto needValue = [&](int& i, const std::string& name) -> std::string {
    if (i + 1 >= argc) throw UsageError("option " + name + " needs a value");
    return argv[++i];
  };
  static const std::set<std::string> kValued = {
      "--format", "--bmp-depth", "--quality", "--png-level", "--gif-palette", "--gif-dither", "--gif-compression",
      "--size", "--filter", "--sharpness", "--naming", "--logo", "--logo-percent", "--text", "--font-size",
      "--font-style", "--place"};
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
      o.files.push_back(arg);
      continue;
    }
    std::string inlineValue;
    bool hasInline = false;
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInline = true;
      }
    }
    auto value = [&]() { return hasInline ? inlineValue : needValue(i, arg); };
    if (arg == "--") onlyFiles = true;
    else if (arg == "-o" || arg == "--output") o.output = value();
    else if (arg == "--settings") o.settingsIn = value();
    else if (arg == "--save-settings") o.settingsOut = value();
    else if (arg == "-j" || arg == "--jobs") o.jobs = ParseInt(arg, value(), 1, 256);
    else if (arg == "-q" || arg == "--quiet") o.quiet = true;
    else if (arg == "--stop-on-error") o.stopOnError = true;
    else if (arg == "--list-fonts") o.listFonts = true;
    else if (arg == "-h" || arg == "--help") o.help = true;
    else if (arg == "--version") o.version = true;
    else if (arg == "--font") o.font = value();
    else if (arg == "--color") {
      const std::string v = value();
      o.customColor = NamedColour(v);
      if (!o.customColor) o.customColor = ParseHexColor(v);
      if (!o.customColor) throw UsageError("invalid value '" + v + "' for --color (a colour name or #RRGGBB)");
    } else if (arg == "--overwrite") {
      o.overwrite = Choose<CliHost::OverwriteMode>(arg, value(),
                                                   {{"ask", CliHost::OverwriteMode::Ask},
                                                    {"yes", CliHost::OverwriteMode::Yes},
                                                    {"no", CliHost::OverwriteMode::No}});
    } else if (kValued.count(arg)) {
      settingArgs.emplace_back(arg, value());
    } else {
      throw UsageError("unknown option " + arg);
    }
  }
  if (o.help || o.version || o.listFonts) return o;

  if (o.settingsIn) {
    std::ifstream in(*o.settingsIn, std::ios::binary);
    if (!in) throw UsageError("cannot read settings file " + *o.settingsIn);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      DecodeSettingsRecord(bytes, o.settings);
    } catch (const std::exception& e) {
      throw UsageError("settings file " + *o.settingsIn + ": " + e.what());
    }
  }
  JobSettings& s = o.settings;
  for (const auto& [opt, v] : settingArgs) {
    if (opt == "--format") s.Format = Choose(opt, v, Keywords(kOutputFormatChoices));
    else if (opt == "--bmp-depth") s.BmpDepth = Choose(opt, v, Keywords(kBmpDepthChoices));
    else if (opt == "--quality") s.JpegQuality = ParseInt(opt, v, 0, 100);
    else if (opt == "--png-level") s.PngCompression = ParseInt(opt, v, 0, 9);
    else if (opt == "--gif-palette") s.GifPalette = Choose(opt, v, PositionKeywords(kGifPaletteList));
    else if (opt == "--gif-dither") s.GifDither = Choose(opt, v, PositionKeywords(kGifDitherList));
    else if (opt == "--gif-compression") s.GifCompressionKind = Choose(opt, v, PositionKeywords(kGifCompressionList));
    else if (opt == "--filter") s.Filter = Choose(opt, v, PositionKeywords(kResampleFilterList));
    else if (opt == "--sharpness") s.Sharpness = ParseInt(opt, v, 1, 5);
    else if (opt == "--size") {
      const size_t colon = v.find(':');
      const std::string rule = Lower(v.substr(0, colon)), arg = colon == std::string::npos ? "" : v.substr(colon + 1);
      auto number = [&](int lo) {
        ParseInt("--size", arg, lo, 1000000);
        return arg;
      };
      if (rule == "none" && colon == std::string::npos) s.SizeRule = SizeMode::NoResize;
      else if (rule == "px") { s.SizeRule = SizeMode::PixelsKeepAspect; s.SizePixels = number(1); }
      else if (rule == "percent") { s.SizeRule = SizeMode::PercentKeepAspect; s.SizePercent = number(1); }
      else if (rule == "cm") { s.SizeRule = SizeMode::CentimetresKeepAspect; s.SizeCentimetres = number(1); }
      else if (rule == "mm") { s.SizeRule = SizeMode::MillimetresKeepAspect; s.SizeMillimetres = number(1); }
      else if (rule == "custom") {
        const size_t x = Lower(arg).find('x');
        if (x == std::string::npos) throw UsageError("invalid value '" + v + "' for --size (custom:WxH)");
        s.SizeRule = SizeMode::Custom;
        s.CustomWidth = arg.substr(0, x);
        s.CustomHeight = arg.substr(x + 1);
        ParseInt("--size", s.CustomWidth, 1, 1000000);
        ParseInt("--size", s.CustomHeight, 1, 1000000);
      } else {
        throw UsageError("invalid value '" + v + "' for --size (px:N, percent:N, cm:N, mm:N, custom:WxH or none)");
      }
    } else if (opt == "--naming") {
      const size_t colon = v.find(':');
      const std::string rule = Lower(v.substr(0, colon)), arg = colon == std::string::npos ? "" : v.substr(colon + 1);
      auto text = [&]() {
        if (arg.empty()) throw UsageError("--naming " + rule + ": needs a value after ':'");
        if (!IsSafeNameText(arg)) throw UsageError("--naming " + rule + ": '" + arg + "' may not contain '/'");
        return arg;
      };
      if (rule == "thumb" && colon == std::string::npos) s.Naming = NamingMode::AddThumbSuffix;
      else if (rule == "number" && colon == std::string::npos) s.Naming = NamingMode::NumberAuto;
      else if (rule == "keep" && colon == std::string::npos) s.Naming = NamingMode::KeepName;
      else if (rule == "from") {
        ParseInt("--naming from", arg, -2147483647 - 1, 2147483647);
        s.Naming = NamingMode::NumberFrom;
        s.StartNumber = arg;
      } else if (rule == "word") { s.Naming = NamingMode::AddWord; s.NewWord = text(); }
      else if (rule == "fixed") { s.Naming = NamingMode::FixedNameNumbered; s.FixedName = text(); }
      else throw UsageError("invalid value '" + v + "' for --naming (thumb, number, from:N, word:W, fixed:NAME, keep)");
    } else if (opt == "--logo") {
      if (!fs::is_regular_file(v)) throw UsageError("logo file not found: " + v);
      s.SetPictureLogoOn(true);
      s.PictureLogoFile = v;
      s.PictureLogoPathText = v;
      s.PictureLogoPicked = true;
    } else if (opt == "--logo-percent") {
      ParseInt(opt, v, 0, 99);
      s.PictureLogoScaled = true;
      s.PictureLogoPercent = v;
    } else if (opt == "--text") {
      if (v.empty()) throw UsageError("--text needs a non-empty text");
      s.SetTextLogoOn(true);
      s.TextLogoText = v;
    } else if (opt == "--font-size") {
      s.TextLogoFontSize = Choose(opt, v, PositionKeywords(kFontSizeList));
    } else if (opt == "--font-style") {
      s.TextLogoFontStyle = Choose(opt, v, PositionKeywords(kFontStyleList));
    } else if (opt == "--place") {
      s.LogoPlace = Choose(opt, v, Keywords(kLogoPositionChoices));
    }
  }
  if (o.customColor) s.TextLogoColor = 0;
  o.needText = s.TextLogoOn || o.font.has_value();
  return o;
}

std::string FormatRate(double filesPerSecond) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f files/s", filesPerSecond);
  return buf;
}

enum class Outcome { Written, Skipped, Failed, NotRun };

}  // namespace

int main(int argc, char** argv) {
  // Pictures of tens of megabytes would otherwise be mapped fresh from the
  // kernel and handed back for every file; page faults then cost more than
  // decoding.  Keep big blocks in the heap and keep freed memory for the next file.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  Options o;
  try {
    o = ParseArguments(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "dravonel-cli: " << e.what() << "\nTry 'dravonel-cli --help'.\n";
    return 2;
  }
  if (o.help) {
    std::cout << kUsage;
    return 0;
  }
  if (o.version) {
    std::cout << kVersion << "\n";
    return 0;
  }

  // Text rendering needs Qt's font machinery; no window is ever shown.
  std::unique_ptr<QGuiApplication> app;
  std::unique_ptr<QtTextRasterizer> rasterizer;
  TextLogoResources text;
  text.colorList = DefaultColorList();
  if (o.customColor) text.colorList[0] = *o.customColor;
  if (o.needText || o.listFonts) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char qtName[] = "dravonel-cli";
    static char* qtArgv[] = {qtName, nullptr};
    // Qt's own warnings (a missing runtime folder and the like) are not the user's business here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
      if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << msg.toStdString() << "\n";
    });
    app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    rasterizer = std::make_unique<QtTextRasterizer>();
    text.rasterizer = rasterizer.get();
    text.fontList = MakeFontList(rasterizer->FontFamilies());
  }
  if (o.listFonts) {
    for (const auto& f : text.fontList) std::cout << f << "\n";
    return 0;
  }
  if (!o.font && !o.settingsIn) {
    // The window's fifth-font default can be a symbol font; a command line without --font wants plain text.
    o.settings.TextLogoFontName = 0;
  }
  if (o.font) {
    const auto it = std::find_if(text.fontList.begin(), text.fontList.end(),
                                 [&](const std::string& f) { return Lower(f) == Lower(*o.font); });
    if (it == text.fontList.end()) {
      std::cerr << "dravonel-cli: unknown font '" << *o.font << "' (see --list-fonts)\n";
      return 2;
    }
    o.settings.TextLogoFontName = static_cast<int32_t>(it - text.fontList.begin());
  }

  if (o.settingsOut) {
    try {
      const auto record = EncodeSettingsRecord(o.settings);
      WriteOutputFile(*o.settingsOut, record);
    } catch (const std::exception& e) {
      std::cerr << "dravonel-cli: cannot write settings file " << *o.settingsOut << ": " << e.what() << "\n";
      return 2;
    }
    if (o.files.empty() && o.output.empty()) return 0;
  }

  if (o.output.empty()) {
    std::cerr << "dravonel-cli: no destination folder (-o FOLDER)\nTry 'dravonel-cli --help'.\n";
    return 2;
  }
  if (o.files.empty()) {
    std::cerr << "dravonel-cli: no input files\nTry 'dravonel-cli --help'.\n";
    return 2;
  }
  std::error_code ec;
  if (!fs::is_directory(o.output, ec)) {
    std::cerr << "dravonel-cli: destination folder not found: " << o.output << "\n";
    return 2;
  }
  if (::access(o.output.c_str(), W_OK | X_OK) != 0) {
    std::cerr << "dravonel-cli: destination folder is not writable: " << o.output << "\n";
    return 2;
  }
  for (const auto& f : o.files) {
    if (!fs::is_regular_file(f, ec)) {
      std::cerr << "dravonel-cli: input file not found: " << f << "\n";
      return 2;
    }
  }

  JobSettings& settings = o.settings;
  settings.DestinationFolder = o.output;
  settings.SourceFiles = o.files;

  const bool terminal = ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO);
  const auto overwrite = o.overwrite.value_or(terminal ? CliHost::OverwriteMode::Ask : CliHost::OverwriteMode::No);
  if (overwrite == CliHost::OverwriteMode::Yes) settings.SetReplaceWithoutWarning(true);
  else settings.SetWarnOnCollision(true);
  CliHost host(terminal, o.stopOnError, overwrite);

  // The checks of the start button: unsafe name texts from a Setting.dat, a bad start number.
  int32_t firstNumber = 1;
  {
    RunState probeState;
    OverwriteState probeOverwrite;
    BatchRun probe(settings, probeState, probeOverwrite, host, text);
    if (!probe.CheckRunPreconditions() || !probe.StartSequenceNumber(firstNumber)) return 2;
  }
  const bool numbered = settings.Naming == NamingMode::NumberAuto || settings.Naming == NamingMode::NumberFrom ||
                        settings.Naming == NamingMode::FixedNameNumbered;

  const int n = static_cast<int>(o.files.size());
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  int jobs = o.jobs > 0 ? o.jobs : cores;
  // Two files that would get one output name must be written in order.
  {
    std::set<std::string> names;
    const std::string ext = FormatExtension(settings.Format);
    for (int i = 0; i < n; ++i) {
      const std::string name = ChangeExtension(
          OutputFileName(settings, fs::path(o.files[static_cast<size_t>(i)]).filename().string(),
                         numbered ? firstNumber + i : firstNumber, ext),
          ext);
      if (!names.insert(name).second) jobs = 1;
    }
  }
  const int workers = std::min(jobs, n);
  const int resampleThreads = std::max(1, jobs / std::max(1, workers));

  std::vector<Outcome> outcomes(static_cast<size_t>(n), Outcome::NotRun);
  std::vector<std::string> skipped;
  std::mutex resultMutex;
  std::atomic<int> next{0}, done{0};
  std::atomic<bool> endRun{false};
  std::string fatal;
  const auto started = std::chrono::steady_clock::now();
  const bool showProgress = !o.quiet && ::isatty(STDERR_FILENO);

  auto work = [&]() {
    RunState state;
    OverwriteState overwriteState;
    BatchRun run(settings, state, overwriteState, host, text);
    run.setResampleThreads(resampleThreads);
    for (;;) {
      if (endRun || host.stopped()) return;
      const int i = next++;
      if (i >= n) return;
      const std::string& path = o.files[static_cast<size_t>(i)];
      if (showProgress) {
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        host.Progress("[" + std::to_string(done.load()) + "/" + std::to_string(n) + "] " +
                      fs::path(path).filename().string() + "  " + FormatRate(secs > 0 ? done / secs : 0));
      }
      state.LoadFailed = state.ResizeFailed = state.LogoFailed = false;
      state.SequenceNumber = numbered ? firstNumber + i : firstNumber;
      state.Written = false;
      Outcome outcome = Outcome::Failed;
      try {
        run.ProcessFile(path);
        outcome = state.Written ? Outcome::Written
                                : (state.LoadFailed || state.ResizeFailed || state.LogoFailed ? Outcome::Failed
                                                                                                : Outcome::Skipped);
      } catch (const OutputWriteError& e) {
        host.ShowMessage(messages::WriteFailed(e.file() + "! " + e.reason()));
        endRun = true;
      } catch (const std::exception& e) {
        host.ShowMessage(messages::WriteFailed(state.SourceName + "! " + e.what()));
        endRun = true;
      }
      state.WorkImage = Bitmap();
      {
        std::lock_guard lock(resultMutex);
        outcomes[static_cast<size_t>(i)] = outcome;
        if (outcome == Outcome::Skipped) skipped.push_back(path);
      }
      ++done;
      if (state.LogoFailed) endRun = true;
      if (state.ResizeFailed && n < 2) host.ShowMessage(messages::ResizeFailed(state.SourceName));
      if (n >= 2 && state.LoadFailed && !host.AskYesNo(messages::kContinue)) endRun = true;
      if (n >= 2 && state.ResizeFailed && !host.AskYesNo(messages::ResizeQuestion(state.SourceName))) endRun = true;
    }
  };
  if (workers <= 1) {
    work();
  } else {
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t) threads.emplace_back(work);
    for (auto& t : threads) t.join();
  }
  if (showProgress) host.ClearProgress();

  int written = 0, skippedCount = 0, failed = 0, notRun = 0;
  for (const Outcome out : outcomes) {
    switch (out) {
      case Outcome::Written: ++written; break;
      case Outcome::Skipped: ++skippedCount; break;
      case Outcome::Failed: ++failed; break;
      case Outcome::NotRun: ++notRun; break;
    }
  }
  if (!o.quiet) {
    for (const auto& s : skipped) std::cerr << "skipped (exists): " << s << "\n";
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cerr << written << " written, " << skippedCount << " skipped, " << failed << " failed";
    if (notRun) std::cerr << ", " << notRun << " not processed";
    char t[32];
    std::snprintf(t, sizeof t, " in %.2f s\n", secs);
    std::cerr << t;
  }
  return written == n ? 0 : 1;
}
