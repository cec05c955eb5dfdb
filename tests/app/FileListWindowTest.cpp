// The file list window over the main window's pick, and the summary a window run ends with.
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <functional>

#include "DialogTestSupport.h"
#include "ScriptedPrompter.h"
#include "app/FileListWindow.h"
#include "app/MainWindow.h"
#include "app/RunSummaryBox.h"
#include "app/StartUp.h"
#include "settings/IniOptions.h"

using namespace dravonel;

namespace {

QString MakePicture(const QString& folder, const QString& name, QSize size, QColor colour) {
  QDir().mkpath(folder);
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  const QString path = QDir(folder).filePath(name);
  if (!image.save(path)) qFatal("cannot write %s", qPrintable(path));
  return path;
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  f.write(bytes);
}

// Runs `look` at every pass of the event loop: a run's yield points are passes of it.
class AtYield : public QObject {
 public:
  explicit AtYield(std::function<void()> look) : look_(std::move(look)) { startTimer(0); }

 protected:
  void timerEvent(QTimerEvent*) override { look_(); }

 private:
  std::function<void()> look_;
};

std::vector<std::string> Paths(const QStringList& files) {
  std::vector<std::string> out;
  for (const QString& f : files) out.push_back(f.toStdString());
  return out;
}

}  // namespace

class FileListWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> root_;
  QString settingsDir_, outDir_;
  testing::ScriptedPrompter prompter_;
  AppWindows w_;

  MainWindow& win() { return *w_.main; }
  QString Dir(const char* name) const { return root_->filePath(QLatin1String(name)); }
  void Pick(const QStringList& files) {
    prompter_.AnswerOpenFiles(files);
    win().pickSourceButton->click();
  }
  FileListWindow& OpenList() {
    win().fileListAction->trigger();
    if (!win().FileList()) qFatal("no file list window");
    return *win().FileList();
  }
  static QString Cell(FileListWindow& list, int row, int column) {
    return list.model->index(row, column).data().toString();
  }
  QStringList Column(FileListWindow& list, int column) {
    QStringList out;
    for (int r = 0; r < list.model->rowCount(); ++r) out << Cell(list, r, column);
    return out;
  }

 private slots:
  void init() {
    root_ = std::make_unique<QTemporaryDir>();
    settingsDir_ = Dir("settings");
    outDir_ = Dir("out");
    QDir().mkpath(settingsDir_);
    QDir().mkpath(outDir_);
    prompter_.Reset();
    w_ = CreateWindows(prompter_, settingsDir_);
    win().show();
  }
  void cleanup() {
    DRAVONEL_NO_PROMPT_FAILURES(prompter_);
    w_ = AppWindows();
    root_.reset();
  }

  // One row per picked file with what can be known without a run; the
  // picture's own size is read once the row is shown.
  void rowsOfThePickedFiles() {
    const QString png = MakePicture(Dir("A"), QStringLiteral("one.png"), QSize(64, 48), Qt::red);
    const QString bmp = MakePicture(Dir("B b"), QStringLiteral("Two.BMP"), QSize(30, 70), Qt::blue);
    Pick({png, bmp});
    FileListWindow& list = OpenList();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(!list.isModal());
    QCOMPARE(Column(list, FileListModel::Name), (QStringList{"one.png", "Two.BMP"}));
    QCOMPARE(Column(list, FileListModel::Folder), (QStringList{Dir("A"), Dir("B b")}));
    QCOMPARE(Column(list, FileListModel::Format), (QStringList{"PNG", "BMP"}));
    const qint64 bmpBytes = QFileInfo(bmp).size();  // 54 + 30 * 70 * 3 with padding: several KB
    QCOMPARE(Cell(list, 1, FileListModel::Bytes),
             QStringLiteral("%1 КБ").arg(QString::number(bmpBytes / 1024.0, 'f', 1).replace('.', ',')));
    QVERIFY(Cell(list, 0, FileListModel::Bytes).endsWith(QStringLiteral(" Б")));
    QTRY_COMPARE(Cell(list, 0, FileListModel::Pixels), QStringLiteral("64 × 48"));
    QTRY_COMPARE(Cell(list, 1, FileListModel::Pixels), QStringLiteral("30 × 70"));
    QTRY_VERIFY(!list.model->index(0, FileListModel::Thumbnail).data(Qt::DecorationRole).value<QImage>().isNull());
    const QImage thumb = list.model->index(1, FileListModel::Thumbnail).data(Qt::DecorationRole).value<QImage>();
    QCOMPARE(thumb.height(), FileListModel::kThumbnailSize);
    QCOMPARE(thumb.pixelColor(thumb.width() / 2, thumb.height() / 2), QColor(Qt::blue));
    QCOMPARE(Column(list, FileListModel::Result), (QStringList{QString(), QString()}));
  }

  // A run with one file of each kind: the result column says what became of
  // each, the summary counts them, and its button shows the failed one alone.
  void resultsAndSummaryOfARun() {
    const QString first = MakePicture(Dir("A"), QStringLiteral("x.png"), QSize(40, 30), Qt::red);
    const QString second = MakePicture(Dir("B"), QStringLiteral("x.png"), QSize(40, 30), Qt::green);
    const QString kept = MakePicture(Dir("A"), QStringLiteral("k.png"), QSize(40, 30), Qt::blue);
    const QString bad = QDir(Dir("A")).filePath(QStringLiteral("bad.png"));
    WriteAll(bad, "not a picture");
    WriteAll(QDir(outDir_).filePath(QStringLiteral("k_thumb.jpg")), "existing");
    Pick({first, second, kept, bad});
    prompter_.AnswerFolder(outDir_);
    win().pickDestinationButton->click();
    win().Settings().Batch.ContinueOnErrors = true;
    FileListWindow& list = OpenList();

    QStringList barTexts;
    AtYield watch([&] {
      if (win().Running() && win().progressBar->isTextVisible()) barTexts << win().progressBar->text();
    });
    prompter_.AnswerOverwrite(false);  // keep k_thumb.jpg
    prompter_.ExpectMessage();         // the failures listed at the end
    win().startButton->click();
    DRAVONEL_NO_PROMPT_FAILURES(prompter_);

    // The file at work with its place in the run, and after the first one the time left.
    barTexts.removeDuplicates();
    QVERIFY2(barTexts.size() >= 3, qPrintable(barTexts.join(" | ")));
    QCOMPARE(barTexts.first(), QStringLiteral("1 / 4 — x.png"));
    const QRegularExpression third(QStringLiteral("^3 / 4 — k\\.png — осталось \\d+:\\d\\d$"));
    QVERIFY2(barTexts.indexOf(third) >= 0, qPrintable(barTexts.join(" | ")));
    QVERIFY(!win().progressBar->isTextVisible());

    const QStringList results = Column(list, FileListModel::Result);
    QCOMPARE(results.value(0), QStringLiteral("записан: x_thumb.jpg"));
    QVERIFY2(results.value(1).startsWith(QStringLiteral("переименован: x_thumb")), qPrintable(results.value(1)));
    const QString renamed = results.value(1).mid(QStringLiteral("переименован: ").size());
    QVERIFY2(renamed != QStringLiteral("x_thumb.jpg") && QFile::exists(QDir(outDir_).filePath(renamed)), qPrintable(renamed));
    QCOMPARE(results.value(2), QStringLiteral("пропущен (существует): k_thumb.jpg"));
    QCOMPARE(results.value(3), QStringLiteral("ошибка: Cannot load image. Invalid or unexpected PNG image format."));

    RunSummaryBox* summary = win().Summary();
    QVERIFY(summary && summary->isVisible() && !summary->isModal());
    QVERIFY2(summary->summary->text().startsWith(QStringLiteral("Записано: 2, пропущено: 1, с ошибками: 1 за ")),
             qPrintable(summary->summary->text()));
    QVERIFY(summary->summary->text().endsWith(QStringLiteral(" с")));
    QVERIFY(summary->failuresButton->isVisible());

    list.close();
    summary->failuresButton->click();
    QVERIFY(list.isVisible());
    QVERIFY(list.failuresOnly->isChecked());
    for (int r = 0; r < 4; ++r) QCOMPARE(list.view->isRowHidden(r, {}), r != 3);
    QCOMPARE(list.view->currentIndex().row(), 3);
    list.failuresOnly->setChecked(false);
    QVERIFY(!list.view->isRowHidden(0, {}));

    // A run with nothing failing offers no failures.
    win().Settings().SourceFiles = Paths({first});
    prompter_.AnswerOverwrite(true);
    win().startButton->click();
    QVERIFY(summary->summary->text().startsWith(QStringLiteral("Записано: 1, пропущено: 0, с ошибками: 0")));
    QVERIFY(!summary->failuresButton->isVisible());
  }

  // Minimised, the window's title tells how far the run is; it is the program's name again afterwards.
  void minimisedTitleShowsProgress() {
    Pick({MakePicture(Dir("A"), QStringLiteral("a.png"), QSize(8, 8), Qt::red),
          MakePicture(Dir("A"), QStringLiteral("b.png"), QSize(8, 8), Qt::red)});
    prompter_.AnswerFolder(outDir_);
    win().pickDestinationButton->click();
    win().showMinimized();
    QStringList titles;
    AtYield watch([&] {
      if (win().Running()) titles << win().windowTitle();
    });
    win().startButton->click();
    QVERIFY2(titles.contains(QStringLiteral("50 % — Dravonel v5.0")), qPrintable(titles.join(" | ")));
    QCOMPARE(win().windowTitle(), QStringLiteral("Dravonel v5.0"));
  }

  // "Убрать" and "Добавить…" change the pick itself, as the main window shows it.
  void removeAndAddChangeThePick() {
    const QString a = MakePicture(Dir("A"), QStringLiteral("a.png"), QSize(8, 8), Qt::red);
    const QString b = MakePicture(Dir("A"), QStringLiteral("b.png"), QSize(8, 8), Qt::red);
    const QString c = MakePicture(Dir("C"), QStringLiteral("c.png"), QSize(8, 8), Qt::red);
    const QString d = MakePicture(Dir("D"), QStringLiteral("d.png"), QSize(8, 8), Qt::red);
    Pick({a, b, c});
    FileListWindow& list = OpenList();
    list.view->selectionModel()->select(list.model->index(0, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.view->selectionModel()->select(list.model->index(2, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.removeButton->click();
    QCOMPARE(win().Settings().SourceFiles, Paths({b}));
    QCOMPARE(Column(list, FileListModel::Name), QStringList{"b.png"});

    // Added after the pick, a file already there only once.
    prompter_.AnswerOpenFiles({c, b});
    list.addButton->click();
    QCOMPARE(prompter_.lastFilters, MainWindow::SourceNameFilters());
    QCOMPARE(win().Settings().SourceFiles, Paths({b, c}));
    QCOMPARE(Column(list, FileListModel::Name), (QStringList{"b.png", "c.png"}));

    // A drop adds through the main window's path: a folder gives its pictures.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(Dir("D")), QUrl::fromLocalFile(a)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(&list, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(win().Settings().SourceFiles, Paths({b, c, d, a}));
    QCOMPARE(win().sourceFolderEdit->text(), Dir("A"));

    // Everything removed: nothing picked, as before the first pick.
    list.view->selectAll();
    list.removeButton->click();
    QVERIFY(win().Settings().SourceFiles.empty());
    QCOMPARE(win().sourceFolderEdit->text(), QString());
    QCOMPARE(list.model->rowCount(), 0);
  }

  // Alt+Ф, С opens the list; Delete removes the current file; Esc closes.
  void byKeyboardAlone() {
    Pick({MakePicture(Dir("A"), QStringLiteral("a.png"), QSize(8, 8), Qt::red),
          MakePicture(Dir("A"), QStringLiteral("b.png"), QSize(8, 8), Qt::red)});
    QVERIFY(QTest::qWaitForWindowActive(&win()));
    testing::AltKey(&win(), QChar(0x0424));  // Ф: "Файл"
    QTRY_VERIFY(QApplication::activePopupWidget());
    testing::TypeText(QApplication::activePopupWidget(), QStringLiteral("с"));  // "Список файлов…"
    QTRY_VERIFY(win().FileList() && win().FileList()->isVisible());
    FileListWindow& list = *win().FileList();
    QTRY_VERIFY(QApplication::activeWindow() == &list);
    list.view->setFocus();
    QTest::keyClick(list.view, Qt::Key_Down);  // the first row current
    if (!list.view->currentIndex().isValid()) list.view->setCurrentIndex(list.model->index(0, 1));
    const int row = list.view->currentIndex().row();
    QTest::keyClick(list.view, Qt::Key_Delete);
    QCOMPARE(win().Settings().SourceFiles.size(), size_t{1});
    QCOMPARE(QString::fromStdString(win().Settings().SourceFiles[0]).endsWith(row == 0 ? "b.png" : "a.png"), true);
    QTest::keyClick(list.view, Qt::Key_Escape);
    QTRY_VERIFY(!list.isVisible());
  }

  // The columns' widths go into Dravonel.ini with the other options and come back.
  void columnWidthsKeptInDravonelIni() {
    FileListWindow& list = OpenList();
    list.view->header()->resizeSection(FileListModel::Folder, 333);
    list.view->header()->resizeSection(FileListModel::Name, 123);
    const std::string widths = win().Settings().FileList.ColumnWidths;
    QVERIFY2(QString::fromStdString(widths).startsWith(
                 QStringLiteral("%1,123,333,").arg(list.view->header()->sectionSize(0))),
             widths.c_str());
    win().close();  // writes the settings files
    QCOMPARE(ReadIniOptions(settingsDir_.toStdString()).FileList.ColumnWidths, widths);

    w_ = CreateWindows(prompter_, settingsDir_);
    win().show();
    FileListWindow& again = OpenList();
    QCOMPARE(again.view->header()->sectionSize(FileListModel::Name), 123);
    QCOMPARE(again.view->header()->sectionSize(FileListModel::Folder), 333);

    // Widths that are not numbers, or absurd, leave the columns as they were.
    w_ = CreateWindows(prompter_, settingsDir_);
    win().show();
    win().Settings().FileList.ColumnWidths = "x,-5,99999999";
    FileListWindow& odd = OpenList();
    QVERIFY(odd.view->header()->sectionSize(FileListModel::Name) > 8);
    QVERIFY(odd.view->header()->sectionSize(FileListModel::Folder) < 4000);
  }
};

QTEST_MAIN(FileListWindowTest)
#include "FileListWindowTest.moc"
