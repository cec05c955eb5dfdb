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

std::optional<InterfaceLanguage> TakeLanguageOption(QStringList& arguments, QString& error,
                                                    const EnvironmentReader& env) {
  std::optional<QString> named;
  for (qsizetype i = 0; i < arguments.size();) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--lang")) {
      if (i + 1 >= arguments.size()) {
        error = QStringLiteral("--lang needs a language: ru or en");
        return std::nullopt;
      }
      named = arguments[i + 1];
      arguments.remove(i, 2);
    } else if (a.startsWith(QLatin1String("--lang="))) {
      named = a.mid(7);
      arguments.remove(i);
    } else {
      ++i;
    }
  }
  if (!named) return LanguageOfLocale(env);
  const auto language = LanguageNamed(*named);
  if (!language) error = QStringLiteral("unknown language '%1' for --lang (expected ru or en)").arg(*named);
  return language;
}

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
