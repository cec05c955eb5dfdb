#pragma once
#include <QString>
#include <memory>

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

// Sets the application title and creates the windows in their start-up order:
// main window, format, name, size, About, logo, overwrite.  Nothing is shown.
AppWindows CreateWindows(Prompter& prompter, const QString& settingsFolder);

}  // namespace dravonel
