// dravonel: the desktop program.

#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/AppInfo.h"
#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "app/WidgetPrompter.h"
#include "platform/PixelMemory.h"
#include "settings/SettingsFolder.h"

namespace {

// --help and --version; false when neither was asked for.
bool PrintAnswer(const dravonel::StartArguments& start) {
  if (start.help) std::fputs(qPrintable(dravonel::StartHelpText()), stdout);
  else if (start.version) std::printf("%s\n", qPrintable(dravonel::kAppTitle));
  return start.help || start.version;
}

}  // namespace

int main(int argc, char** argv) {
  dravonel::KeepFreedBlocksForReuse();
  {
    // --help and --version need no display, which QApplication would insist on.
    QString ignored;
    const auto early = dravonel::ParseStartArguments(std::vector<std::string>(argv + 1, argv + argc), ignored);
    if (early && (early->help || early->version)) {
      QCoreApplication core(argc, argv);
      PrintAnswer(*early);
      return 0;
    }
  }
  // Takes Qt's own options (-platform, -style, ...) out of argc and argv.
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("dravonel"));
  QApplication::setWindowIcon(dravonel::AppIcon(QStringLiteral("dravonel")));

  // The rest as bytes: a file name need not be UTF-8.
  QString error;
  const auto start = dravonel::ParseStartArguments(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!start) {
    std::fprintf(stderr, "dravonel: %s\nTry 'dravonel --help'.\n", qPrintable(error));
    return 2;
  }
  if (PrintAnswer(*start)) return 0;
  // Qt's own dialogs and buttons speak the program's language too.
  dravonel::UseInterfaceLanguage(start->language);

  const auto folder = dravonel::SettingsFolder(QCoreApplication::applicationDirPath().toStdString());
  dravonel::WidgetPrompter prompter;
  dravonel::AppWindows windows = dravonel::CreateWindows(prompter, QString::fromStdString(folder.string()));
  prompter.SetOverwriteWindow(windows.overwrite);
  // Files handed over by the desktop ("Open with", a file manager's action)
  // are picked as a drop of them would pick them.
  dravonel::ShowMainWindow(windows, start->paths);
  return app.exec();
}
