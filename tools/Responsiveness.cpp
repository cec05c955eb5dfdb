// dravonel-responsiveness: how long the main window's event loop goes without
// processing an event while a run works on one 100-megapixel picture, or on
// the given pictures with --files.  Prints the run's time from the click on
// Start to the end of its last file, and the longest gap; a responsive window
// stays well under 100 ms.  With --files, the window's options are also
// written as DESTINATION/Setting.dat, for dravonel-cli --settings to run the
// same work (bench/window_compare.sh).  Not a test: the figures depend on the
// machine.
//   dravonel-responsiveness [MEGAPIXELS]
//   dravonel-responsiveness --files DESTINATION FILE...

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/StartUp.h"
#include "app/MainWindow.h"
#include "app/WidgetPrompter.h"
#include "formats/PngWriter.h"
#include "platform/Bitmap.h"
#include "platform/PixelMemory.h"
#include "settings/SettingsFiles.h"

int main(int argc, char** argv) {
  dravonel::KeepFreedBlocksForReuse();
  // Under an X server (xvfb-run) the window is a real one; without, offscreen.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  QTemporaryDir dir;
  std::vector<std::string> files;
  std::string destination = dir.path().toStdString();
  const bool given = argc > 2 && std::string(argv[1]) == "--files";
  if (given) {
    destination = argv[2];
    for (int i = 3; i < argc; ++i) files.push_back(argv[i]);
  }
  const int megapixels = !given && argc > 1 ? std::atoi(argv[1]) : 100;
  const int side = static_cast<int>(std::sqrt(megapixels * 1e6));
  const QString picture = dir.filePath(QStringLiteral("huge.png"));
  if (!given) {
    dravonel::Bitmap bitmap(side, side, dravonel::PixelLayout::Bits24);
    for (int y = 0; y < side; ++y) {
      uint8_t* row = bitmap.row(y);
      for (int x = 0; x < side; ++x) {
        row[3 * x] = static_cast<uint8_t>(x);
        row[3 * x + 1] = static_cast<uint8_t>(y);
        row[3 * x + 2] = static_cast<uint8_t>(x ^ y);
      }
    }
    const auto png = dravonel::EncodePng(bitmap, 1);
    std::ofstream(picture.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  if (!given) {
    std::printf("picture: %d x %d pixels\n", side, side);
    files = {picture.toStdString()};
  }

  dravonel::WidgetPrompter prompter;
  dravonel::AppWindows w = dravonel::CreateWindows(prompter, dir.path());
  prompter.SetOverwriteWindow(w.overwrite);
  w.main->show();
  w.main->Settings().SourceFiles = files;
  w.main->Settings().DestinationFolder = destination;
  if (given) dravonel::WriteSettingsFile(w.main->Settings(), destination + "/Setting.dat");

  // A short timer stands for the window's events: each firing is one pass of the loop.
  QElapsedTimer clock;
  qint64 last = 0, longest = 0, runStart = 0, runEnd = 0;
  long passes = 0;
  QTimer tick;
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (!w.main->Running()) return;
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
    ++passes;
  });
  tick.start();
  clock.start();
  // The click returns when the run has ended.  It is queued as an event, as a
  // user's click is: started from a timer, the timer could not fire inside it.
  QMetaObject::invokeMethod(
      &app,
      [&] {
        runStart = last = clock.elapsed();  // the gap before the first pass counts too
        w.main->startButton->click();
        runEnd = clock.elapsed();
        longest = std::max(longest, runEnd - last);
        QCoreApplication::exit(0);
      },
      Qt::QueuedConnection);
  app.exec();
  const double seconds = (runEnd - runStart) / 1000.0;
  std::printf("run: %.2f s, %ld passes of the event loop, longest gap between two: %lld ms\n",
              seconds, passes, static_cast<long long>(longest));
  return 0;
}
