#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "qt/InterfaceLanguage.h"

namespace dravonel {

class Prompter;
class TFormAbaut;
class TFormFormat;
class TFormGl;
class TFormLogotip;
class TFormName;
class TFormSize;
class TFormWarning;

// The seven windows of the program, created once and living to its end.
struct AppWindows {
  std::unique_ptr<TFormGl> gl;  // owns the others
  TFormFormat* format = nullptr;
  TFormName* name = nullptr;
  TFormSize* size = nullptr;
  TFormAbaut* about = nullptr;
  TFormLogotip* logotip = nullptr;
  TFormWarning* warning = nullptr;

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
// main window, format, name, size, About, logo, overwrite.  Nothing is shown.
AppWindows CreateWindows(Prompter& prompter, const QString& settingsFolder);

}  // namespace dravonel
