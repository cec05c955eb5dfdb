#include "app/StartUp.h"

#include <QCoreApplication>

#include "app/AboutDialog.h"
#include "app/AppInfo.h"
#include "app/FormatDialog.h"
#include "app/LogoDialog.h"
#include "app/MainWindow.h"
#include "app/MaxFileSizeDialog.h"
#include "app/NameDialog.h"
#include "app/NameTemplateDialog.h"
#include "app/OverwriteDialog.h"
#include "app/SizeDialog.h"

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
  w.main = std::make_unique<MainWindow>(prompter, settingsFolder);
  MainWindow* main = w.main.get();
  w.format = new FormatDialog(main->Settings(), prompter, main);
  w.name = new NameDialog(main->Settings(), prompter, main);
  w.size = new SizeDialog(main->Settings(), prompter, main);
  w.about = new AboutDialog(prompter, main);
  w.logo = new LogoDialog(main->Settings(), prompter, settingsFolder, main);
  w.overwrite = new OverwriteDialog(main);
  main->SetDialogs(w.format, w.name, w.size, w.about, w.logo);
  w.nameTemplate = new NameTemplateDialog(main->Settings(), prompter, main);
  w.maxFileSize = new MaxFileSizeDialog(main->Settings(), prompter, main);
  main->SetOptionWindows(w.nameTemplate, w.maxFileSize);
  return w;
}

}  // namespace dravonel
