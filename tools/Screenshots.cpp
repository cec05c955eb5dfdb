// dravonel-screenshots: a PNG of every window, for the documentation and for
// checking the layout by eye.  Run on the offscreen platform; QT_SCALE_FACTOR
// gives the scale.  Usage: dravonel-screenshots [--lang ru|en] OUTPUT-FOLDER [SUFFIX]
// (Russian unless --lang says otherwise, whatever the locale).

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "app/AboutDialog.h"
#include "app/FileListWindow.h"
#include "app/FormatDialog.h"
#include "app/LogoDialog.h"
#include "app/MainWindow.h"
#include "app/MaxFileSizeDialog.h"
#include "app/OutputVariantsDialog.h"
#include "app/NameDialog.h"
#include "app/NameTemplateDialog.h"
#include "app/OverwriteDialog.h"
#include "app/PreviewWindow.h"
#include "app/Prompter.h"
#include "app/RunSummaryBox.h"
#include "app/SizeDialog.h"
#include "app/StartUp.h"
#include "qt/InterfaceLanguage.h"
#include "tools/DialogScreenshots.h"

namespace {

bool Save(QWidget* window, const QString& folder, const QString& name, const QString& suffix) {
  window->show();
  QApplication::processEvents();
  const QString file = QDir(folder).filePath(name + suffix + QStringLiteral(".png"));
  const bool ok = window->grab().save(file);
  std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "cannot write", qPrintable(file));
  window->hide();
  return ok;
}

// A photo-like picture: a sky, a hill and a sun; `evening` gives other colours,
// so that thumbnails side by side can be told apart.
QString MakeSamplePicture(const QString& folder, const QString& name = QStringLiteral("IMG_0042.jpg"),
                          bool evening = false) {
  QImage image(640, 427, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, image.height());
  sky.setColorAt(0, evening ? QColor(60, 40, 110) : QColor(70, 130, 200));
  sky.setColorAt(1, evening ? QColor(240, 150, 90) : QColor(200, 225, 245));
  p.fillRect(image.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(evening ? QColor(250, 120, 60) : QColor(250, 210, 80));
  p.drawEllipse(evening ? 120 : 440, evening ? 200 : 60, 110, 110);
  p.setBrush(evening ? QColor(40, 70, 50) : QColor(60, 140, 70));
  p.drawEllipse(-200, 250, 1100, 400);
  p.end();
  QDir().mkpath(folder);
  const QString file = QDir(folder).filePath(name);
  image.save(file, nullptr, 90);
  return file;
}

// Pumps events until `done` holds or `ms` have passed; false on the timeout.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

// A run of the main window over a few pictures, through its own menu and
// Start button: one written, one renamed (its name already taken in the run),
// one kept (its output left by an earlier run) and one that cannot be read.
// False when the run did not end as that.
bool RunForFileList(dravonel::MainWindow& main, const QString& root) {
  const QString photos = QDir(root).filePath(QStringLiteral("photos"));
  const QString kept = MakeSamplePicture(photos, QStringLiteral("IMG_0051.png"), true);
  const QStringList files = {MakeSamplePicture(photos, QStringLiteral("IMG_0042.jpg")),
                             MakeSamplePicture(QDir(photos).filePath(QStringLiteral("2023")),
                                               QStringLiteral("IMG_0042.jpg"), true),
                             kept, QDir(photos).filePath(QStringLiteral("IMG_0050.jpg"))};
  QFile broken(files.last());
  if (!broken.open(QIODevice::WriteOnly) || broken.write("\xFF\xD8\xFF\xE0 cut short") < 0) return false;
  broken.close();
  const QString out = QDir(root).filePath(QStringLiteral("out"));
  QDir().mkpath(out);
  main.Settings().DestinationFolder = out.toStdString();
  // The name window's rule, which reuses a name within a run, in place of the template's counter.
  main.Settings().Batch.NameTemplate.clear();
  main.Settings().Batch.MaxFileBytes = 0;
  main.Settings().Batch.ContinueOnErrors = true;  // failures listed at the end, not asked about
  auto run = [&main](const QStringList& picked) {
    std::vector<std::string> paths;
    for (const QString& f : picked) paths.push_back(QFile::encodeName(f).toStdString());
    return main.PickAsDropped(paths) && (main.startButton->click(), true);
  };
  // The earlier run that leaves the kept file's output behind.
  if (!run({kept})) return false;
  main.fileListAction->trigger();
  if (!run(files)) return false;
  const auto& outcomes = main.LastRun().files;
  using R = dravonel::FileOutcome::Result;
  return outcomes.size() == 4 && outcomes[0].result == R::Written && outcomes[1].renamed &&
         outcomes[2].result == R::Skipped && outcomes[3].result == R::LoadFailed;
}

// Waits (a few seconds at most) for the preview's output of the options of now.
void WaitForPreview(const dravonel::PreviewWindow& preview) {
  WaitFor([&preview] { return preview.Generation() != 0 && preview.LastResult().generation == preview.Generation(); });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  auto language = dravonel::InterfaceLanguage::Russian;
  if (args.size() >= 2 && args[0] == QLatin1String("--lang")) {
    const auto named = dravonel::LanguageNamed(args[1]);
    if (!named) args.clear();
    language = named.value_or(language);
    args.remove(0, std::min<qsizetype>(2, args.size()));
  }
  if (args.isEmpty()) {
    std::fprintf(stderr, "usage: dravonel-screenshots [--lang ru|en] OUTPUT-FOLDER [SUFFIX]\n");
    return 2;
  }
  if (!dravonel::UseInterfaceLanguage(language)) std::fprintf(stderr, "the translation could not be loaded\n");
  const QString folder = args[0];
  const QString suffix = args.value(1);
  QDir().mkpath(folder);
  QTemporaryDir settings;  // no settings of the user are read or written
  dravonel::ScreenshotPrompter prompter;
  dravonel::AppWindows w = dravonel::CreateWindows(prompter, settings.path());

  bool ok = Save(w.main.get(), folder, QStringLiteral("main"), suffix);
  w.main->show();  // the dialogs show over a shown main window, with its font list filled
  ok &= Save(w.about, folder, QStringLiteral("about"), suffix);
  dravonel::OverwriteState state;
  // The longest line it shows: a source of the run about to be replaced.
  w.overwrite->ShowFor(state, QStringLiteral("/home/user/photos/IMG_20240817_143012.jpg"), true);
  ok &= Save(w.overwrite, folder, QStringLiteral("overwrite"), suffix);
  ok &= Save(w.format, folder, QStringLiteral("format"), suffix);
  ok &= Save(w.name, folder, QStringLiteral("name"), suffix);
  ok &= Save(w.size, folder, QStringLiteral("size"), suffix);
  ok &= Save(w.logo, folder, QStringLiteral("logotip"), suffix);
  // The windows of "Параметры" with their options on, fields enabled.
  w.main->Settings().Batch.NameTemplate = "{date:%Y%m%d}_{name}_{n:03}";
  w.main->Settings().Batch.MaxFileBytes = 200000;
  ok &= Save(w.nameTemplate, folder, QStringLiteral("name-template"), suffix);
  ok &= Save(w.maxFileSize, folder, QStringLiteral("max-file-size"), suffix);
  w.main->Settings().Variants.List = "web=web|thumbs=web/thumbs";
  ok &= Save(w.outputVariants, folder, QStringLiteral("output-variants"), suffix);
  w.main->Settings().Variants.List.clear();  // the run below makes one output a file
  // The preview of a picked photo, side by side and split.
  w.main->Settings().SourceFiles = {MakeSamplePicture(settings.path()).toStdString()};
  w.main->Settings().SizePixels = "320";
  w.main->openPreview();
  dravonel::PreviewWindow* preview = w.main->Preview();
  preview->resize(760, 420);
  WaitForPreview(*preview);
  ok &= Save(preview, folder, QStringLiteral("preview"), suffix);
  preview->splitChoice->setChecked(true);
  preview->show();  // shown again, it computes afresh; Save finds it shown
  WaitForPreview(*preview);
  ok &= Save(preview, folder, QStringLiteral("preview-split"), suffix);
  // The file list after a run, its thumbnails read, and the run's summary.
  if (RunForFileList(*w.main, settings.path())) {
    dravonel::FileListWindow* list = w.main->FileList();
    const bool read = WaitFor([list] {
      for (int r = 0; r < list->model->rowCount(); ++r) {
        if (list->model->index(r, dravonel::FileListModel::Pixels).data().toString().isEmpty()) return false;
      }
      return true;
    });
    if (!read) std::fprintf(stderr, "the file list's thumbnails were not read in time\n");
    ok &= read && Save(list, folder, QStringLiteral("file-list"), suffix);
    ok &= Save(w.main->Summary(), folder, QStringLiteral("run-summary"), suffix);
  } else {
    std::fprintf(stderr, "the run for the file list did not end as expected\n");
    ok = false;
  }
  // The format dialog once per settings panel, and the logo dialog with each kind on.
  ok &= dravonel::SaveDialogScreenshots(QDir(folder).filePath(QStringLiteral("dialogs") + suffix));
  return ok ? 0 : 1;
}
