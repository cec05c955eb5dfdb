// dravonel-screenshots: a PNG of every window, for the documentation and for
// checking the layout by eye.  Run on the offscreen platform; QT_SCALE_FACTOR
// gives the scale.  Usage: dravonel-screenshots [--lang ru|en] OUTPUT-FOLDER [SUFFIX]
// (Russian unless --lang says otherwise, whatever the locale).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cstdio>

#include "app/AboutDialog.h"
#include "app/FormatDialog.h"
#include "app/LogoDialog.h"
#include "app/MainWindow.h"
#include "app/MaxFileSizeDialog.h"
#include "app/NameDialog.h"
#include "app/NameTemplateDialog.h"
#include "app/OverwriteDialog.h"
#include "app/PreviewWindow.h"
#include "app/SizeDialog.h"
#include "app/StartUp.h"
#include "app/WidgetPrompter.h"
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

// A photo-like picture for the preview: a sky, a hill and a sun.
QString MakeSamplePicture(const QString& folder) {
  QImage image(640, 427, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, image.height());
  sky.setColorAt(0, QColor(70, 130, 200));
  sky.setColorAt(1, QColor(200, 225, 245));
  p.fillRect(image.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 210, 80));
  p.drawEllipse(440, 60, 110, 110);
  p.setBrush(QColor(60, 140, 70));
  p.drawEllipse(-200, 250, 1100, 400);
  p.end();
  const QString file = QDir(folder).filePath(QStringLiteral("IMG_0042.jpg"));
  image.save(file, "JPG", 90);
  return file;
}

// Waits (a few seconds at most) for the preview's output of the options of now.
void WaitForPreview(const dravonel::PreviewWindow& preview) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 10000 &&
         (preview.Generation() == 0 || preview.LastResult().generation != preview.Generation())) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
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
  dravonel::WidgetPrompter prompter;
  dravonel::AppWindows w = dravonel::CreateWindows(prompter, settings.path());
  prompter.SetOverwriteWindow(w.overwrite);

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
  // The format dialog once per settings panel, and the logo dialog with each kind on.
  ok &= dravonel::SaveDialogScreenshots(QDir(folder).filePath(QStringLiteral("dialogs") + suffix));
  return ok ? 0 : 1;
}
