// dravonel-cli: the batch pipeline without windows.

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "batch/InputList.h"
#include "batch/OutputFile.h"
#include "batch/RunDriver.h"
#include "cli/AsciiLower.h"
#include "cli/CliHost.h"
#include "cli/CliOptions.h"
#include "cli/FileList.h"
#include "cli/QuotedName.h"
#include "qt/FontList.h"
#include "qt/InterfaceLanguage.h"
#include "qt/QtTextRasterizer.h"
#include "settings/Presets.h"
#include "settings/SettingsFiles.h"

namespace fs = std::filesystem;
using namespace dravonel;
using namespace dravonel::cli;

namespace {

constexpr const char* kVersion = "dravonel-cli 5.0";

int UsageFailure(const std::string& text) {
  std::cerr << "dravonel-cli: " << EscapedControls(text) << "\nTry 'dravonel-cli --help'.\n";
  return 2;
}

// An interrupted write must not leave its temporary file behind; then the
// process ends by the signal, as the shell expects.
void EndBySignal(int sig) {
  RemovePendingOutputTemporaries();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void InstallSignalHandlers() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // started to ignore it (nohup): keep ignoring
    struct sigaction sa {};
    sa.sa_handler = EndBySignal;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures of tens of megabytes would otherwise be mapped fresh from the
  // kernel and handed back for every file; page faults then cost more than
  // decoding.  Keep big blocks in the heap and keep freed memory for the next file.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  InstallSignalHandlers();

  const bool terminal = ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO);
  CliOptions o;
  try {
    o = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc), terminal);
  } catch (const UsageError& e) {
    return UsageFailure(e.what());
  }
  if (o.help) {
    std::cout << CliHelpText();
    return 0;
  }
  if (o.version) {
    std::cout << kVersion << "\n";
    return 0;
  }
  if (o.listPresets) {
    // Names are checked before they are listed: none holds a control character.
    for (const PresetInfo& p : ListPresets(o.settingsFolder)) std::cout << p.name << (p.builtIn ? " (built-in)" : "") << "\n";
    return 0;
  }

  // Text rendering needs Qt's font machinery (no window is ever shown);
  // English messages need Qt's translators.
  const InterfaceLanguage language = o.language.value_or(LanguageOfLocale());
  std::unique_ptr<QCoreApplication> app;
  std::unique_ptr<QtTextRasterizer> rasterizer;
  TextLogoResources text;
  text.colourList = DefaultColourList();
  if (o.customColour) text.colourList[0] = *o.customColour;
  static int qtArgc = 1;
  static char qtName[] = "dravonel-cli";
  static char* qtArgv[] = {qtName, nullptr};
  // Qt's own warnings (a missing runtime folder and the like) are not the user's business here.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << msg.toStdString() << "\n";
  });
  if (o.settings.TextLogoOn || o.font || o.listFonts) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    rasterizer = std::make_unique<QtTextRasterizer>();
    text.rasterizer = rasterizer.get();
    text.fontList = InstalledFontList();
  } else if (language == InterfaceLanguage::English) {
    app = std::make_unique<QCoreApplication>(qtArgc, qtArgv);
  }
  if (language == InterfaceLanguage::English && !UseInterfaceLanguage(language)) {
    std::cerr << "dravonel-cli: the translation could not be loaded; messages stay Russian\n";
  }
  if (o.listFonts) {
    for (const auto& f : text.fontList) std::cout << f << "\n";
    return 0;
  }
  if (o.font) {
    const std::string wanted = AsciiLower(*o.font);
    const auto it = std::find_if(text.fontList.begin(), text.fontList.end(),
                                 [&](const std::string& f) { return AsciiLower(f) == wanted; });
    if (it == text.fontList.end()) {
      std::cerr << "dravonel-cli: unknown font '" << EscapedControls(*o.font) << "' (see --list-fonts)\n";
      return 2;
    }
    o.settings.TextLogoFontName = static_cast<int32_t>(it - text.fontList.begin());
    for (OutputVariant& v : o.variants) v.settings.TextLogoFontName = o.settings.TextLogoFontName;
  }

  if (o.saveSettings) {
    try {
      WriteSettingsFile(o.settings, *o.saveSettings);
      WriteIniOptions(o.settings.Ini(), SettingsFileFolder(*o.saveSettings));
    } catch (const SettingsFileError& e) {
      std::cerr << "dravonel-cli: cannot write settings file " << QuotedName(*o.saveSettings) << ": " << e.what() << ".\n";
      return 2;
    }
  }
  if (o.savePreset) {
    JobSettings preset = o.settings;
    // A logo named relative to this folder must still be found from another.
    std::error_code ec;
    const fs::path logo = preset.PictureLogoFile.empty() ? fs::path() : fs::absolute(preset.PictureLogoFile, ec);
    if (!logo.empty() && !ec) preset.PictureLogoFile = preset.PictureLogoPathText = logo.string();
    try {
      SavePreset(o.settingsFolder, *o.savePreset, preset);
    } catch (const PresetError& e) {
      std::cerr << "dravonel-cli: " << EscapedControls(e.what()) << "\n";
      return 2;
    }
  }
  if ((o.saveSettings || o.savePreset) && o.files.empty() && !o.filesFrom && o.output.empty()) return 0;

  if (o.output.empty()) return UsageFailure("no destination folder (-o FOLDER)");
  if (o.filesFrom) {
    try {
      const std::vector<std::string> listed = ReadFileList(*o.filesFrom, o.nulSeparated, std::cin);
      o.files.insert(o.files.end(), listed.begin(), listed.end());
    } catch (const UsageError& e) {
      return UsageFailure(e.what());
    }
  }
  if (o.files.empty()) return UsageFailure("no input files");
  std::error_code ec;
  if (!fs::is_directory(o.output, ec)) {
    std::cerr << "dravonel-cli: destination folder not found: " << QuotedName(o.output) << "\n";
    return 2;
  }
  if (::access(o.output.c_str(), W_OK | X_OK) != 0) {
    std::cerr << "dravonel-cli: destination folder is not writable: " << QuotedName(o.output) << "\n";
    return 2;
  }
  InputList inputs =
      ExpandInputs(o.files, o.settings.Batch.IncludeSubfolders ? FolderWalk::Tree : FolderWalk::Skip, o.output);
  std::vector<std::string> folders;
  for (const auto& f : inputs.skippedFolders) {
    std::cerr << "dravonel-cli: skipping folder " << QuotedName(f) << " (folders are not searched)\n";
    folders.push_back(f);
  }
  for (const auto& f : inputs.unreadable) {
    std::cerr << "dravonel-cli: cannot read folder " << QuotedName(f) << "\n";
    folders.push_back(f);
  }
  const std::vector<std::string>& files = inputs.files;
  if (files.empty()) {
    std::cerr << "dravonel-cli: no input files besides folders\n";
    return 1;
  }
  // One input that went away fails alone; when none is there at all, say which.
  if (std::none_of(files.begin(), files.end(), [](const std::string& f) {
        std::error_code e;
        return fs::is_regular_file(f, e);
      })) {
    std::cerr << "dravonel-cli: input file not found: " << QuotedName(files.front()) << "\n";
    return 2;
  }

  JobSettings& settings = o.settings;
  settings.DestinationFolder = o.output;
  settings.SourceFiles = files;
  settings.OutputSubfolders = std::move(inputs.subfolders);
  for (size_t k = 0; k < o.variants.size(); ++k) TakeRunValues(settings, o.variantChoices[k], o.variants[k].settings);
  const size_t outputsPerFile = std::max<size_t>(1, o.variants.size());
  // This process's share of the list, for the progress line and the exit status.
  std::vector<std::string> own;
  for (size_t i = 0; i < files.size(); ++i) {
    if (InShard(i, settings.ShardIndex, settings.ShardCount)) own.push_back(files[i]);
  }
  const bool showProgress = !o.quiet && ::isatty(STDERR_FILENO);
  CliHost host(std::cin, std::cerr, o.overwrite, o.onError, showProgress, own.size() * outputsPerFile);
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  RunMemory memory;
  const auto started = std::chrono::steady_clock::now();
  RunDriver driver(settings, memory, host, text, o.jobs > 0 ? o.jobs : cores, std::move(o.variants));
  const RunReport report = driver.Run();
  host.ClearProgress();
  if (!report.started) return 2;
  if (!o.quiet) {
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cerr << Summary(report.files, folders, secs);
  }
  const bool anyDamaged = std::any_of(report.files.begin(), report.files.end(),
                                      [](const FileOutcome& f) { return !f.damage.empty(); });
  return report.Written() == static_cast<int>(own.size() * outputsPerFile) && folders.empty() && !anyDamaged ? 0 : 1;
}
