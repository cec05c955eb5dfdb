#include <QtTest>

#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "ScriptedPrompter.h"
#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "settings/IniOptions.h"
#include "settings/SettingsFiles.h"

using namespace dravonel;
namespace fs = std::filesystem;

namespace {

// A small PNG written under any byte name, including one Qt cannot spell.
void WritePicture(const fs::path& file, int shade = 90) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(QColor(shade, 200, 255 - shade));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QVERIFY(image.save(&buffer, "PNG"));
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(bytes.constData(), bytes.size());
}

std::vector<std::string> Strings(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

// What a window has picked, as the user and the next run see it.
struct Pick {
  std::vector<std::string> files;
  std::vector<std::string> subfolders;
  QString field;
  QStringList told;
  friend bool operator==(const Pick&, const Pick&) = default;
};

}  // namespace

// `dravonel FILE|FOLDER...` starts with the names picked exactly as a drop of
// them onto the window picks them.
class CommandLineStartTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> root_;
  QString settingsDir_, outDir_, previousCurrent_;
  testing::ScriptedPrompter prompter_;

  QString At(const QString& relative) const { return QDir(root_->path()).filePath(relative); }
  void CheckPrompter() { QVERIFY2(prompter_.Failures().isEmpty(), qPrintable(prompter_.Failures().join('\n'))); }

  Pick PickOf(MainWindow& window, size_t promptsBefore) const {
    Pick pick{window.Settings().SourceFiles, window.Settings().OutputSubfolders, window.sourceFolderEdit->text(), {}};
    for (size_t i = promptsBefore; i < prompter_.Prompts().size(); ++i) pick.told << prompter_.Prompts()[i].text;
    return pick;
  }

  // A drag entering the window and dropped there, as a file manager sends it.
  static void Drop(MainWindow& window, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(100, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(100, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
  }

 private slots:
  void init() {
    root_ = std::make_unique<QTemporaryDir>();
    settingsDir_ = At(QStringLiteral("settings"));
    outDir_ = At(QStringLiteral("out"));
    QDir().mkpath(settingsDir_);
    QDir().mkpath(outDir_);
    // Relative names on the command line are the caller's current folder's.
    previousCurrent_ = QDir::currentPath();
    QDir::setCurrent(root_->path());
    prompter_.Reset();
  }
  void cleanup() {
    CheckPrompter();
    QDir::setCurrent(previousCurrent_);
    // Qt cannot name the files whose names are not UTF-8.
    std::error_code ec;
    fs::remove_all(root_->path().toStdString(), ec);
    root_.reset();
  }

  // The names are given relative to the current folder on the command line
  // and absolute in the drop; the sub-folder switch comes from Dravonel.ini,
  // which the window reads when shown: the pick must come after it.
  void startPicksWhatADropPicks_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QStringList>("picked");  // below the temporary folder
    QTest::addColumn<QStringList>("told");    // %1: the temporary folder
    const QStringList mixed{"E F/with space.png", "D/", "E F/gone.jpg"};
    const QString gone = QStringLiteral("Нет такого файла или папки: %1/E F/gone.jpg");
    QTest::newRow("file, folder and a missing name")
        << mixed << false << QStringList{"E F/with space.png", "D/a.png", "D/b.JPG"} << QStringList{gone};
    QTest::newRow("with sub-folders on") << mixed << true
                                         << QStringList{"E F/with space.png", "D/a.png", "D/b.JPG", "D/sub/c.png"}
                                         << QStringList{gone};
    QTest::newRow("nothing but names without pictures")
        << QStringList{"gone.png", "D/notes.txt", "Empty"} << false << QStringList{}
        << QStringList{QStringLiteral("Нет такого файла или папки: %1/gone.png\nВ папке %1/Empty нет изображений!\n"
                                      "Изображения вложенных папок берутся, когда включено «Параметры → Включая "
                                      "вложенные папки».")};
  }
  void startPicksWhatADropPicks() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, subfolders);
    QFETCH(QStringList, picked);
    QFETCH(QStringList, told);
    WritePicture(At("D/a.png").toStdString(), 40);
    WritePicture(At("D/b.JPG").toStdString(), 80);
    WritePicture(At("D/sub/c.png").toStdString(), 120);
    WritePicture(At("E F/with space.png").toStdString(), 160);
    std::ofstream(At("D/notes.txt").toStdString()) << "not a picture";
    QDir().mkpath(At("Empty"));
    JobSettings ini;
    ini.Batch.IncludeSubfolders = subfolders;
    WriteIniOptions(ini.Ini(), settingsDir_.toStdString());

    QString error;
    const auto start = ParseStartArguments(Strings(arguments), error);
    QVERIFY2(start, qPrintable(error));
    for (const QString& t : told) prompter_.ExpectMessage(t.arg(root_->path()));
    AppWindows started = CreateWindows(prompter_, settingsDir_);
    ShowMainWindow(started, start->paths);
    CheckPrompter();
    const Pick fromStart = PickOf(*started.main, 0);

    QStringList absolute;
    for (const QString& a : arguments) absolute << At(a);
    for (const QString& t : told) prompter_.ExpectMessage(t.arg(root_->path()));
    AppWindows dropped = CreateWindows(prompter_, settingsDir_);
    dropped.main->show();
    const size_t before = prompter_.Prompts().size();
    Drop(*dropped.main, absolute);
    CheckPrompter();
    const Pick fromDrop = PickOf(*dropped.main, before);

    QCOMPARE(fromStart.files, fromDrop.files);
    QCOMPARE(fromStart.subfolders, fromDrop.subfolders);
    QCOMPARE(fromStart.field, fromDrop.field);
    QCOMPARE(fromStart.told, fromDrop.told);
    // And what they agree on is the pick asked for.
    QStringList expected;
    for (const QString& p : picked) expected << At(p);
    QCOMPARE(fromStart.files, Strings(expected));
    QCOMPARE(fromStart.field, picked.isEmpty() ? QString() : QFileInfo(expected.front()).absolutePath());
    if (subfolders) QCOMPARE(fromStart.subfolders, (std::vector<std::string>{"", "", "", "sub"}));
  }

  // Names that are not UTF-8, and names starting with '-' after "--", reach
  // the pick and the run as the bytes they are.
  void namesComeThroughAsBytes() {
    const std::string odd = At("D").toStdString() + "/caf\xe9 \xff.png";  // Latin-1, not UTF-8
    WritePicture(odd);
    WritePicture(At("-dash.png").toStdString());
    QString error;
    const auto start = ParseStartArguments({"--lang=ru", odd, "--", "-dash.png"}, error);
    QVERIFY2(start, qPrintable(error));
    QCOMPARE(start->paths, (std::vector<std::string>{odd, "-dash.png"}));
    // A cut sequence, an encoded surrogate, and UTF-8 beside them.
    const std::vector<std::string> strange{"a\xe2\x82", "\xed\xa0\x80" "b", "фото \xf0\x9f\x98\x80\xc3", "\xc0\xaf"};
    const auto parsed = ParseStartArguments(strange, error);
    QVERIFY2(parsed, qPrintable(error));
    QCOMPARE(parsed->paths, strange);

    AppWindows w = CreateWindows(prompter_, settingsDir_);
    ShowMainWindow(w, start->paths);
    QCOMPARE(w.main->Settings().SourceFiles, (std::vector<std::string>{odd, At("-dash.png").toStdString()}));
    prompter_.AnswerFolder(outDir_);
    w.main->pickDestinationButton->click();
    w.main->startButton->click();
    QVERIFY(fs::exists(outDir_.toStdString() + "/caf\xe9 \xff_thumb.jpg"));
    QVERIFY(fs::exists(outDir_.toStdString() + "/-dash_thumb.jpg"));
  }

  void argumentsRefusedOrTaken_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("refusal");  // empty: taken
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("an unknown option") << QStringList{"a.png", "--frobnicate"} << "frobnicate" << QStringList{};
    QTest::newRow("a dashed name without --") << QStringList{"-x.png"} << "Unknown option" << QStringList{};
    QTest::newRow("help with files") << QStringList{"a.png", "--help"} << QString() << QStringList{"a.png"};
    QTest::newRow("names as given") << QStringList{"./a b.png", "../c", "-"} << QString()
                                    << QStringList{"./a b.png", "../c", "-"};
  }
  void argumentsRefusedOrTaken() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, refusal);
    QFETCH(QStringList, paths);
    QString error;
    const auto start = ParseStartArguments(Strings(arguments), error);
    if (!refusal.isEmpty()) {
      QVERIFY(!start);
      QVERIFY2(error.contains(refusal), qPrintable(error));
      return;
    }
    QVERIFY2(start, qPrintable(error));
    QCOMPARE(start->paths, Strings(paths));
    QCOMPARE(start->help, arguments.contains(QStringLiteral("--help")));
    QVERIFY(StartHelpText().contains(QStringLiteral("--lang")));
  }
};

QTEST_MAIN(CommandLineStartTest)
#include "CommandLineStartTest.moc"
