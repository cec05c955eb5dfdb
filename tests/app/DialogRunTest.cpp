// Options changed only through the format and logo dialogs, then a run in this
// process and a run of dravonel-cli with the Setting.dat the dialogs saved:
// the two write the same files, byte for byte.
#include <QCheckBox>
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QtTest>
#include <functional>

#include "DialogTestSupport.h"
#include "app/FormatDialog.h"
#include "app/LogoDialog.h"
#include "app/WindowRun.h"
#include "batch/RunDriver.h"
#include "batch/RunMessages.h"
#include "qt/FontList.h"
#include "qt/QtTextRasterizer.h"
#include "settings/JobSettings.h"
#include "settings/SettingsFiles.h"

using namespace dravonel;
using namespace dravonel::testing;

namespace {

// The run's messages and questions are not expected here: each one is a failure.
class QuietHost final : public RunHost {
 public:
  QStringList shown;
  void RunRefused(const RunRefusal& refusal) override { shown << QString::fromStdString(messages::ForRefusal(refusal)); }
  void FileFailed(const FileOutcome& outcome) override { shown << QString::fromStdString(messages::ForFailure(outcome)); }
  bool AskToContinue(const FileOutcome& outcome) override {
    shown << QString::fromStdString(messages::ContinueQuestion(outcome));
    return false;
  }
  void ShowOverwriteWindow(OverwriteState& state, const OverwriteQuestion&) override {
    shown << QStringLiteral("overwrite window");
    state.OverwriteAnswer = 0;
  }
  void ProcessPendingMessages() override {}
  void SetProgress(int) override {}
};

// Two small pictures with detail in both directions, one of them a PNG.
QStringList MakeSources(const QString& folder) {
  QStringList files;
  for (const char* name : {"photo.png", "scan.bmp"}) {
    QImage image(160, 120, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
    QPainter p(&image);
    p.fillRect(30, 20, 40, 30, Qt::white);
    p.end();
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    if (!image.save(path)) qFatal("cannot write %s", qPrintable(path));
    files << path;
  }
  return files;
}

// The sources in src/ and the empty folders window/ and cli/ for the two runs' outputs.
QStringList MakeFolders(const QTemporaryDir& dir) {
  for (const char* sub : {"src", "window", "cli"}) {
    if (!QDir(dir.path()).mkpath(QLatin1String(sub))) qFatal("cannot make %s", sub);
  }
  return MakeSources(dir.filePath(QStringLiteral("src")));
}

QMap<QString, QByteArray> Outputs(const QString& folder) {
  QMap<QString, QByteArray> out;
  QDirIterator it(folder, QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) out.insert(QFileInfo(path).fileName(), f.readAll());
  }
  return out;
}

#ifdef DRAVONEL_CLI_PATH
// Runs dravonel-cli with `arguments`, with DRAVONEL_SETTINGS_DIR set when a
// folder is given: what went wrong, or nothing when it ended with status 0.
QString RunCli(const QStringList& arguments, const QString& settingsFolder = {}) {
  QProcess cli;
  cli.setProcessChannelMode(QProcess::MergedChannels);
  if (!settingsFolder.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DRAVONEL_SETTINGS_DIR"), settingsFolder);
    cli.setProcessEnvironment(env);
  }
  cli.start(QStringLiteral(DRAVONEL_CLI_PATH), arguments);
  if (!cli.waitForFinished(60000)) return QStringLiteral("dravonel-cli did not finish");
  if (cli.exitCode() != 0) {
    return QString::fromUtf8(cli.readAll()) + QStringLiteral(" (status %1)").arg(cli.exitCode());
  }
  return {};
}
#endif

int FontPosition(const std::vector<std::string>& fonts, const std::string& family) {
  for (size_t i = 0; i < fonts.size(); ++i) {
    if (fonts[i] == family) return int(i);
  }
  return -1;
}

}  // namespace

using DialogSteps = std::function<void(FormatDialog&, LogoDialog&)>;
Q_DECLARE_METATYPE(DialogSteps)

class DialogRunTest : public QObject {
  Q_OBJECT

 private slots:
  void runMatchesTheCommandLine_data() {
    QTest::addColumn<DialogSteps>("steps");
    QTest::newRow("png, Lanczos, sharpened, bold red text top right") << DialogSteps([](FormatDialog& f, LogoDialog& l) {
      f.show();
      ClickBox(Child<QRadioButton>(f, "RadioButtonFPNG"));
      SlideTo(Child<QSlider>(f, "TrackBar2"), 3);
      ChooseByKeys(Child<QComboBox>(f, "ComboBoxFilter"), int(ResampleFilter::Lanczos3));
      SlideTo(Child<QSlider>(f, "TrackBarChetk"), 2);
      QVERIFY(CloseBox(f));
      l.SetGroupsEnabled(false, false);
      l.show();
      ClickBox(Child<QCheckBox>(l, "CheckBoxAddTextLogotip"));
      TypeInto(Child<QLineEdit>(l, "EditTextLogotipa"), QStringLiteral("Фото Dravonel"));
      ChooseByKeys(Child<QComboBox>(l, "ComboBoxFontSize"), 8);  // 20 points
      const int dejavu = FontPosition(InstalledFontList(), "DejaVu Sans");
      QVERIFY(dejavu >= 0);
      ChooseByKeys(Child<QComboBox>(l, "ComboBoxFont"), dejavu);
      ChooseByKeys(Child<QComboBox>(l, "ComboBoxStyleFont"), 1);
      ChooseByKeys(Child<QComboBox>(l, "ColorBoxColorFont"), 10);  // clRed
      ClickBox(Child<QRadioButton>(l, "RadioButtonVP"));
      QVERIFY(CloseBox(l));
    });
    QTest::newRow("gif typed RLE, Floyd Steinberg, Netscape palette, Default font") << DialogSteps([](FormatDialog& f, LogoDialog& l) {
      f.show();
      ClickBox(Child<QRadioButton>(f, "RadioButtonFGIF"));
      TypeInto(Child<QComboBox>(f, "ComboBoxGIFCompr")->lineEdit(), QStringLiteral("RLE"));
      ChooseByKeys(Child<QComboBox>(f, "ComboBoxGIFDither"), int(GifDitherMode::FloydSteinberg));
      ChooseByKeys(Child<QComboBox>(f, "ComboBoxGIFRedaction"), int(GifPaletteMode::Netscape));
      QVERIFY(CloseBox(f));
      l.SetGroupsEnabled(false, false);
      l.show();
      ClickBox(Child<QCheckBox>(l, "CheckBoxAddTextLogotip"));
      ChooseByKeys(Child<QComboBox>(l, "ColorBoxColorFont"), 13);  // clBlue
      ClickBox(Child<QRadioButton>(l, "RadioButtonCentr"));
      QVERIFY(CloseBox(l));
    });
    QTest::newRow("bmp 8 bits, no filter") << DialogSteps([](FormatDialog& f, LogoDialog&) {
      f.show();
      ClickBox(Child<QRadioButton>(f, "RadioButtonFBMP"));
      ClickBox(Child<QRadioButton>(f, "RadioButtonBMP8"));
      ChooseByKeys(Child<QComboBox>(f, "ComboBoxFilter"), int(ResampleFilter::NoFilter));
      QVERIFY(CloseBox(f));
    });
    QTest::newRow("jpg quality 80, B-Spline") << DialogSteps([](FormatDialog& f, LogoDialog&) {
      f.show();
      SlideTo(Child<QSlider>(f, "TrackBar1"), 80);
      ChooseByKeys(Child<QComboBox>(f, "ComboBoxFilter"), int(ResampleFilter::BSpline));
      QVERIFY(CloseBox(f));
    });
  }
  void runMatchesTheCommandLine() {
    QFETCH(DialogSteps, steps);
#ifndef DRAVONEL_CLI_PATH
    QSKIP("dravonel-cli is not built");
#else
    const QTemporaryDir dir;
    const QStringList sources = MakeFolders(dir);

    // Start-up: the dialogs, the font list, the defaults; then only the dialogs change options.
    JobSettings settings;
    ScriptedPrompter prompter;
    FormatDialog format(settings, prompter);
    LogoDialog logo(settings, prompter, dir.path());
    logo.SetFontList(InstalledFontList());
    steps(format, logo);
    if (QTest::currentTestFailed()) return;
    DRAVONEL_NO_PROMPT_FAILURES(prompter);
    WriteToFileSettings(settings, dir.path().toStdString());

    for (const QString& s : sources) settings.SourceFiles.push_back(s.toStdString());
    settings.DestinationFolder = dir.filePath(QStringLiteral("window")).toStdString();
    QtTextRasterizer rasterizer;
    TextLogoResources text;
    text.rasterizer = &rasterizer;
    text.fontList = InstalledFontList();
    text.colourList = logo.TextColours();
    RunMemory memory;
    QuietHost host;
    RunDriver(settings, memory, host, text, 1).Run();
    QCOMPARE(host.shown, QStringList());

    const QStringList args{QStringLiteral("--settings"), dir.filePath(QStringLiteral("Setting.dat")),
                           QStringLiteral("-q"), QStringLiteral("-o"), dir.filePath(QStringLiteral("cli"))};
    const QString failure = RunCli(args + sources);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const auto window = Outputs(dir.filePath(QStringLiteral("window")));
    const auto commandLine = Outputs(dir.filePath(QStringLiteral("cli")));
    QCOMPARE(window.size(), sources.size());
    QCOMPARE(window.keys(), commandLine.keys());
    for (const QString& name : window.keys()) QVERIFY2(window[name] == commandLine[name], qPrintable(name));
#endif
  }

  // The window's output variants (as "Параметры → Варианты вывода…" stores
  // them) write what dravonel-cli --variant writes; a list naming a preset
  // that is gone is refused before anything is written, saying which.
  void variantsRunLikeTheCommandLine() {
#ifndef DRAVONEL_CLI_PATH
    QSKIP("dravonel-cli is not built");
#else
    const QTemporaryDir dir;
    const QStringList sources = MakeFolders(dir);
    JobSettings settings;
    for (const QString& s : sources) settings.SourceFiles.push_back(s.toStdString());
    settings.DestinationFolder = dir.filePath(QStringLiteral("window")).toStdString();
    settings.Variants.List = "thumbs=t|email=e/mail";
    TextLogoResources text;
    RunMemory memory;
    QuietHost host;
    const WindowRunResult result = WindowRun(settings, memory, host, text, dir.path().toStdString()).Run();
    QCOMPARE(host.shown, QStringList());
    QCOMPARE(result.written, 4);

    const QStringList args{QStringLiteral("-q"),           QStringLiteral("--variant"),
                           QStringLiteral("thumbs=t"),     QStringLiteral("--variant"),
                           QStringLiteral("email=e/mail"), QStringLiteral("-o"),
                           dir.filePath(QStringLiteral("cli"))};
    const QString failure = RunCli(args + sources, dir.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    for (const char* sub : {"t", "e/mail"}) {
      const auto window = Outputs(dir.filePath(QStringLiteral("window/") + QLatin1String(sub)));
      QCOMPARE(window.size(), sources.size());
      QCOMPARE(window, Outputs(dir.filePath(QStringLiteral("cli/") + QLatin1String(sub))));
    }

    settings.Variants.List = "thumbs=t2|gone=g";
    const WindowRunResult refused = WindowRun(settings, memory, host, text, dir.path().toStdString()).Run();
    QVERIFY(!refused.report.started);
    QCOMPARE(host.shown, QStringList{QStringLiteral("Варианты вывода не годятся: no preset named 'gone'")});
    QVERIFY(!QDir(dir.filePath(QStringLiteral("window/t2"))).exists());
#endif
  }
};

QTEST_MAIN(DialogRunTest)
#include "DialogRunTest.moc"
