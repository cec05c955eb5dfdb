#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "qt/InterfaceLanguage.h"

namespace dravonel {

class Prompter;
class AboutDialog;
class FormatDialog;
class MainWindow;
class LogoDialog;
class MaxFileSizeDialog;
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

  AppWindows();
  AppWindows(AppWindows&&) noexcept;
  AppWindows& operator=(AppWindows&&) noexcept;
  ~AppWindows();
};

// The desktop program's language: "--lang en", "--lang=en" (or ru) among the
// arguments wins and is taken out of them, so that the rest are files to pick;
// otherwise the locale decides.  Nothing, with `error` set, for an unknown
// language or a --lang without one.
std::optional<InterfaceLanguage> TakeLanguageOption(QStringList& arguments, QString& error,
                                                    const EnvironmentReader& env = ProcessEnvironment);

// Sets the application title and creates the windows in their start-up order:
// main window, format, name, size, About, logo, overwrite, then the name
// template and file size windows.  Nothing is shown.
AppWindows CreateWindows(Prompter& prompter, const QString& settingsFolder);

}  // namespace dravonel
