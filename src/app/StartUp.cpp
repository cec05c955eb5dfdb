#include "app/StartUp.h"

#include <QCoreApplication>

#include "app/AppInfo.h"
#include "app/TFormAbaut.h"
#include "app/TFormFormat.h"
#include "app/TFormGl.h"
#include "app/TFormLogotip.h"
#include "app/TFormName.h"
#include "app/TFormSize.h"
#include "app/TFormWarning.h"

namespace dravonel {

AppWindows::AppWindows() = default;
AppWindows::AppWindows(AppWindows&&) noexcept = default;
AppWindows& AppWindows::operator=(AppWindows&&) noexcept = default;
AppWindows::~AppWindows() = default;

AppWindows CreateWindows(Prompter& prompter, const QString& settingsFolder) {
  QCoreApplication::setApplicationName(kAppTitle);
  AppWindows w;
  w.gl = std::make_unique<TFormGl>(prompter, settingsFolder);
  TFormGl* gl = w.gl.get();
  w.format = new TFormFormat(gl->Settings(), prompter, gl);
  w.name = new TFormName(gl->Settings(), prompter, gl);
  w.size = new TFormSize(gl->Settings(), prompter, gl);
  w.about = new TFormAbaut(prompter, gl);
  w.logotip = new TFormLogotip(gl->Settings(), prompter, settingsFolder, gl);
  w.warning = new TFormWarning(gl);
  gl->SetDialogs(w.format, w.name, w.size, w.about, w.logotip);
  return w;
}

}  // namespace dravonel
