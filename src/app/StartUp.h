#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qt/InterfaceLanguage.h"

namespace dravonel {

class Prompter;
class AboutDialog;
class FormatDialog;
class MainWindow;
class LogoDialog;
class MaxFileSizeDialog;
class OutputVariantsDialog;
class NameDialog;
class NameTemplateDialog;
class SizeDialog;
class OverwriteDialog;

// The windows of the program, created once and living to its end.
struct AppWindows {
  std::unique_ptr<MainWindow> main;  // owns the others
  FormatDialog* format = nullptr;
  NameDialog* name = nullptr;
  SizeDialog* size = nullptr;
  AboutDialog* about = nullptr;
  LogoDialog* logo = nullptr;
  OverwriteDialog* overwrite = nullptr;
  NameTemplateDialog* nameTemplate = nullptr;  // the small windows of "Параметры"
  MaxFileSizeDialog* maxFileSize = nullptr;
  OutputVariantsDialog* outputVariants = nullptr;

  AppWindows();
  AppWindows(AppWindows&&) noexcept;
  AppWindows& operator=(AppWindows&&) noexcept;
  ~AppWindows();
};

// What the desktop program's command line asks for.  QApplication has taken
// Qt's own options (-platform, -style, ...) out before.
struct StartArguments {
  InterfaceLanguage language = InterfaceLanguage::Russian;
  // Files and folders to pick, as the file system names them: bytes that are
  // not UTF-8 come through unchanged, so every name a file manager hands over
  // still names its file.
  std::vector<std::string> paths;
  bool help = false;
  bool version = false;
};

// Reads the arguments after the program's name: "--lang en|ru" (or
// "--lang=en") wins over the locale; -h/--help, -v/--version; the rest are
// files and folders, after "--" also names that start with '-'.  Nothing, with
// `error` set, for an unknown option, an unknown language or a --lang without one.
std::optional<StartArguments> ParseStartArguments(const std::vector<std::string>& arguments, QString& error,
                                                  const EnvironmentReader& env = ProcessEnvironment);
// The text of --help.
QString StartHelpText();

// Sets the application title and creates the windows in their start-up order:
// main window, format, name, size, About, logo, overwrite, then the name
// template and file size windows.  Nothing is shown.
AppWindows CreateWindows(Prompter& prompter, const QString& settingsFolder);

// Shows the main window, then picks `paths` (when there are any) as a drop of
// them onto it would: after the showing has read Setting.dat and Dravonel.ini,
// so that "Включая вложенные папки" decides what a folder gives.
void ShowMainWindow(AppWindows& windows, const std::vector<std::string>& paths);

}  // namespace dravonel
