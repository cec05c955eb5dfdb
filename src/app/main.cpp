// dravonel: the desktop program.

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/AppInfo.h"
#include "app/StartUp.h"
#include "app/TFormGl.h"
#include "app/WidgetPrompter.h"
#include "settings/SettingsFolder.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("dravonel"));
  QApplication::setWindowIcon(dravonel::AppIcon(QStringLiteral("dravonel")));

  // Qt's own dialogs and buttons speak Russian like the rest of the program.
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(&qtTexts);
  }

  const auto folder = dravonel::SettingsFolder(QCoreApplication::applicationDirPath().toStdString());
  dravonel::WidgetPrompter prompter;
  dravonel::AppWindows windows = dravonel::CreateWindows(prompter, QString::fromStdString(folder.string()));
  prompter.SetOverwriteWindow(windows.warning);
  windows.gl->show();
  // Files handed over by the desktop ("Open with") are picked as a drop would pick them.
  QStringList paths = QCoreApplication::arguments();
  paths.removeFirst();
  if (!paths.isEmpty()) windows.gl->PickDropped(paths);
  return app.exec();
}
