/*
 * Checks that the preview window shows what a run would write, follows the options and file list
 * of the main window, and keeps its place and switches between starts. The tests draw their own
 * pictures, pick them through the main window and change its live settings directly. Results come
 * back through the event loop with a generation number, so a test waits until the last result
 * carries the current number before it trusts sizes or bytes. Each test gets a temporary root of
 * its own, with windows built on a settings folder inside it.
 */
#include <QtTest>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "DialogTestSupport.h"
#include "ScriptedPrompter.h"
#include "app/MainWindow.h"
#include "app/PreviewWindow.h"
#include "app/StartUp.h"
#include "settings/IniOptions.h"

using namespace dravonel;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// its result means something only when the other side is known not to be empty.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A picture with detail (a gradient and a disc), so that encoders' choices show in the bytes.
QString MakePicture(const QString& folder, const QString& name, int width, int height) {
  // The source folder is not made by init(), so it is created here on first use.
  QDir().mkpath(folder);
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    // Red and green rise along x and y, while blue wraps at 256 and gives fine detail. Integer
    // division keeps the ramps below 255: at width 240 the last column has 239 × 255 / 240 = 253.
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * y) % 256));
  }
  QPainter p(&image);
  p.setBrush(Qt::yellow);
  p.drawEllipse(width / 4, height / 4, width / 2, height / 2);
  // The painter has to let go of the image before it is saved.
  p.end();
  const QString path = QDir(folder).filePath(name);
  // The suffix of the name chooses the file format; MakeTurnedPng relies on getting a PNG for a
  // .png name.
  image.save(path);
  return path;
}

// Makes a deep copy, so the bytes stay valid when the preview later replaces its result.
QByteArray Bytes(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// The CRC-32 that PNG chunks carry, computed bit by bit with the reflected polynomial: it starts
// from all ones and is inverted at the end.
uint32_t Crc32(const QByteArray& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    // Without the cast a byte such as 0x89 could be sign-extended where char is signed, and would
    // disturb the upper 24 bits.
    crc ^= static_cast<uint8_t>(c);
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores chunk lengths and checksums with the high byte first: 26 becomes 00 00 00 1A. The
// explicit length of 4 keeps the zero bytes, which would otherwise end the string.
QByteArray BigEndian32(uint32_t v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  return QByteArray(b, 4);
}

// A PNG stored on its side, with an eXIf chunk (orientation 6) saying so.
QString MakeTurnedPng(const QString& folder, const QString& name, int width, int height) {
  const QString path = MakePicture(folder, name, width, height);
  QByteArray png = ReadAll(path);
  // Big-endian TIFF header and one IFD entry: tag 0x0112, SHORT, count 1, value 6.
  const QByteArray exif = QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray("\0\x01", 2) +
                          QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) + QByteArray(4, '\0');
  // The exif block is 8 + 2 + 12 + 4 = 26 bytes; its pieces are given explicit lengths because
  // they contain zero bytes.
  const QByteArray body = QByteArray("eXIf") + exif;
  // The length field counts the data alone, 26, while the checksum covers the type and the data,
  // 30 bytes. Mixing the two up would make the chunk invalid.
  const QByteArray chunk = BigEndian32(uint32_t(exif.size())) + body + BigEndian32(Crc32(body));
  // IEND has no data, so it takes exactly 12 bytes: length, type and checksum at 4 each.
  png.insert(png.size() - 12, chunk);  // before IEND
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(png);
  return path;
}

}  // namespace

class PreviewWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> root_;
  QString settingsDir_, sourceDir_;
  testing::ScriptedPrompter prompter_;
  // Declared last and so destroyed first, before the prompter and the temporary folder the windows
  // were created with.
  AppWindows w_;

  MainWindow& win() { return *w_.main; }
  // Can be null while no preview has been opened, so tests open it before they use the pointer.
  PreviewWindow* preview() { return win().Preview(); }
  void Pick(const QStringList& files, const QString& folder) {
    // The answer is queued before the click, because the click is what asks for it.
    prompter_.AnswerOpenFiles(files);
    win().pickSourceButton->click();
    prompter_.AnswerFolder(folder);
    win().pickDestinationButton->click();
  }
  // True once the computation for the options of now has come back.
  bool Settled() {
    PreviewWindow* p = preview();
    // Requiring a generation above 0 keeps two zeros from passing as a finished result. Just after
    // a setting is assigned the old result may still match, so tests that change one also wait for
    // the outcome they expect.
    return p && p->Generation() > 0 && p->LastResult().generation == p->Generation();
  }

 private slots:
  void init() {
    root_ = std::make_unique<QTemporaryDir>();
    settingsDir_ = root_->filePath(QStringLiteral("settings"));
    sourceDir_ = root_->filePath(QStringLiteral("D"));
    QDir().mkpath(settingsDir_);
    prompter_.Reset();
    // Runs once the settings folder exists and the prompter is reset, as the windows are handed
    // both.
    w_ = CreateWindows(prompter_, settingsDir_);
  }
  void cleanup() {
    QVERIFY2(prompter_.Failures().isEmpty(), qPrintable(prompter_.Failures().join('\n')));
    // The windows go before the folder, since resetting root_ deletes the directory their settings
    // live in.
    w_ = AppWindows();
    root_.reset();
  }

  // The preview's bytes are the file a run with the same options writes, for
  // formats with and without a palette, a quality, a text logo, a size limit.
  void outputIsTheRunsFile_data() {
    // The enums travel as int and are cast back in the test, so they need no registration as
    // column types. A maxBytes of 0 means no limit.
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("override");
    QTest::addColumn<bool>("textLogo");
    QTest::addColumn<int>("maxBytes");
    QTest::newRow("jpeg with a text logo") << int(OutputFormat::Jpg) << int(FormatOverride::None) << true << 0;
    QTest::newRow("jpeg within a size") << int(OutputFormat::Jpg) << int(FormatOverride::None) << false << 1500;
    QTest::newRow("png") << int(OutputFormat::Png) << int(FormatOverride::None) << false << 0;
    QTest::newRow("gif") << int(OutputFormat::Gif) << int(FormatOverride::None) << true << 0;
    QTest::newRow("bmp") << int(OutputFormat::Bmp) << int(FormatOverride::None) << false << 0;
    // WebP is chosen through the batch override while the base format stays JPEG, so the preview
    // has to honour the override.
    QTest::newRow("webp") << int(OutputFormat::Jpg) << int(FormatOverride::Webp) << false << 0;
  }
  void outputIsTheRunsFile() {
    QFETCH(int, format);
    QFETCH(int, override);
    QFETCH(bool, textLogo);
    QFETCH(int, maxBytes);
    win().show();
    const QString out = root_->filePath(QStringLiteral("out"));
    // An output folder apart from the source lets the later listing count written files alone.
    QDir().mkpath(out);
    Pick({MakePicture(sourceDir_, QStringLiteral("photo.png"), 240, 160)}, out);
    // A reference to the live settings: the preview and the run started below both work from these
    // same values.
    JobSettings& s = win().Settings();
    s.Format = static_cast<OutputFormat>(format);
    s.Batch.Format = static_cast<FormatOverride>(override);
    s.Batch.MaxFileBytes = maxBytes;
    // Takes the 240 × 160 picture to 120 × 80, the size looked for in the label at the end.
    s.SizePixels = "120";
    s.SetTextLogoOn(textLogo);
    s.TextLogoText = "Dravonel";
    win().previewAction->trigger();
    QTRY_VERIFY(Settled());
    // A failed computation settles too, so the error is checked first and its text shown if the
    // test stops here.
    QVERIFY2(preview()->LastResult().error.isEmpty(), qPrintable(preview()->LastResult().error));
    const QByteArray previewed = Bytes(preview()->LastOutputBytes());
    QVERIFY(!previewed.isEmpty());
    if (maxBytes > 0) QVERIFY(previewed.size() <= maxBytes);
    QCOMPARE(preview()->LastResult().outputSize.width(), 120);

    win().startButton->click();
    QTRY_VERIFY(!win().Running());
    const QStringList written = QDir(out).entryList(QDir::Files);
    // One picture must give one file; written[0] below depends on it.
    QCOMPARE(written.size(), 1);
    // Equal byte for byte, not merely alike to the eye, so a difference in quality, palette or
    // logo between the two paths would show.
    QVERIFY(ReadAll(QDir(out).filePath(written[0])) == previewed);
    // The shown output is those bytes decoded: the output's size, and its size in bytes in the label.
    QVERIFY(preview()->outputLabel->text().contains(QStringLiteral("120 × 80")));
    // The expected text comes from the window's own formatter and the default locale, so the
    // machine's number format does not matter.
    QVERIFY(preview()->outputLabel->text().contains(PreviewWindow::ByteSizeText(previewed.size(), QLocale())));
  }

  // An option changed elsewhere shows without anything done in the window;
  // a result that comes back after a later change is not shown.
  void followsOptionChanges() {
    win().show();
    Pick({MakePicture(sourceDir_, QStringLiteral("a.png"), 300, 200)}, root_->path());
    win().Settings().SizePixels = "150";
    win().Settings().Format = OutputFormat::Jpg;
    win().openPreview();
    QTRY_VERIFY(Settled());
    // 300 × 200 brought to a width of 150 is halved to 150 × 100.
    QCOMPARE(preview()->LastResult().outputSize, QSize(150, 100));
    QCOMPARE(preview()->LastResult().sourceSize, QSize(300, 200));
    QVERIFY(preview()->sourceLabel->text().contains(QStringLiteral("300 × 200")));
    // FF D8 are the bytes a JPEG file starts with.
    QVERIFY(Bytes(preview()->LastOutputBytes()).startsWith("\xFF\xD8"));

    // A plain assignment with no click or call after it: the window has to notice the change by
    // itself.
    win().Settings().SizePixels = "60";
    QTRY_VERIFY(preview()->outputLabel->text().contains(QStringLiteral("60 × 40")));
    QTRY_VERIFY(Settled());
    QCOMPARE(preview()->LastResult().outputSize, QSize(60, 40));

    win().Settings().Format = OutputFormat::Png;
    // The size stays 60 × 40 across this change, so the PNG signature is what tells the new result
    // from the old.
    QTRY_VERIFY(Settled() && Bytes(preview()->LastOutputBytes()).startsWith("\x89PNG"));
    QCOMPARE(preview()->LastResult().outputSize, QSize(60, 40));

    // Two changes in a row: only the last one's output is shown.
    const uint64_t before = preview()->Generation();
    win().Settings().SizePixels = "90";
    // Waits until the window has taken up the 90. Without this the two assignments could be seen
    // as a single change and nothing would be superseded.
    QTRY_VERIFY(preview()->Generation() > before);
    win().Settings().SizePixels = "30";
    QTRY_VERIFY(Settled() && preview()->LastResult().outputSize == QSize(30, 20));
    // Leaves time for a late result of the 90 to arrive; if it were accepted, the size would turn
    // to 90 × 60 and the next line would catch it.
    QTest::qWait(600);
    QCOMPARE(preview()->LastResult().outputSize, QSize(30, 20));

    // A size the rule cannot make: the reason, no bytes.
    win().Settings().SizePixels = "0";
    // A failure also comes back under the current generation, so Settled() holds although there is
    // no output.
    QTRY_VERIFY(Settled() && preview()->LastOutputBytes().empty());
    QVERIFY(!preview()->LastResult().error.isEmpty());
  }

  void fileListChoosesTheFileShown() {
    win().show();
    const QString a = MakePicture(sourceDir_, QStringLiteral("wide.png"), 120, 80);
    const QString b = MakePicture(sourceDir_, QStringLiteral("tall.png"), 50, 90);
    Pick({a, b}, root_->path());
    // Without resizing the output has the source's size, so 120 × 80 and 50 × 90 tell which file
    // is shown.
    win().Settings().SizeRule = SizeMode::NoResize;
    win().openPreview();
    QComboBox* box = preview()->fileBox;
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QStringLiteral("wide.png"));
    QCOMPARE(box->itemText(1), QStringLiteral("tall.png"));
    QTRY_VERIFY(Settled() && preview()->LastResult().sourceSize == QSize(120, 80));
    box->setCurrentIndex(1);
    QTRY_VERIFY(Settled() && preview()->LastResult().sourceSize == QSize(50, 90));
    QCOMPARE(preview()->LastResult().outputSize, QSize(50, 90));

    // A new pick replaces the list; the file shown stays chosen while it is picked.
    const QString c = MakePicture(sourceDir_, QStringLiteral("small.png"), 30, 30);
    // Answers the source button directly rather than through Pick, which would ask for the
    // destination again.
    prompter_.AnswerOpenFiles({c, b});
    win().pickSourceButton->click();
    QTRY_COMPARE(box->count(), 2);
    QCOMPARE(box->currentText(), QStringLiteral("tall.png"));
    // The source size shows that the picture, and not just the name in the list, is still that of
    // tall.png.
    QTRY_VERIFY(Settled() && preview()->LastResult().sourceSize == QSize(50, 90));
  }

  // The source is shown as the size rule sees it: turned upright by its orientation tag.
  void sourceShownUpright() {
    win().show();
    Pick({MakeTurnedPng(sourceDir_, QStringLiteral("turned.png"), 120, 80)}, root_->path());
    win().Settings().SizeRule = SizeMode::NoResize;
    win().openPreview();
    QTRY_VERIFY(Settled());
    // The file holds 120 × 80 pixels and orientation 6 means a quarter turn, so upright it
    // measures 80 × 120.
    QCOMPARE(preview()->LastResult().sourceSize, QSize(80, 120));
    QCOMPARE(preview()->LastResult().outputSize, QSize(80, 120));
    // With turning off, the stored 120 × 80 must come back for the source as well as the output.
    win().Settings().Photo.AutoOrient = false;
    QTRY_VERIFY(Settled() && preview()->LastResult().sourceSize == QSize(120, 80));
    QCOMPARE(preview()->LastResult().outputSize, QSize(120, 80));
  }

  // F5 opens it, Tab and the arrows reach the file list and both switches, Esc closes it.
  void keyboard() {
    win().show();
    Pick({MakePicture(sourceDir_, QStringLiteral("a.png"), 64, 48)}, root_->path());
    // F5 is sent once the window is active, because shortcuts depend on that.
    QVERIFY(QTest::qWaitForWindowActive(&win()));
    QTest::keyClick(&win(), Qt::Key_F5);
    QTRY_VERIFY(preview() && preview()->isVisible());
    PreviewWindow* p = preview();
    p->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(p));
    p->fileBox->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), p->fileBox);
    // The settings folder is new, so these are the defaults, and the arrow steps below count from
    // them.
    QVERIFY(p->sideBySideChoice->isChecked() && p->fitChoice->isChecked());
    // A group of radio buttons is a single stop for Tab, at the checked one; the arrows move
    // within the group and check as they go.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), p->sideBySideChoice);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QVERIFY(p->splitChoice->isChecked());
    // The slider is on view by now, yet the next Tab must go to fitChoice, so it may not come
    // between the two groups.
    QVERIFY(p->splitSlider->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), p->fitChoice);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QVERIFY(p->actualChoice->isChecked());
    // Both choices are in the settings while the preview is still open; closing it is not needed
    // to record them.
    QCOMPARE(win().Settings().Windows.PreviewMode, PreviewView::Split);
    QCOMPARE(win().Settings().Windows.PreviewZoom, PreviewScale::Actual);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!p->isVisible());
  }

  // The place and the two switches come back at the next start, through Dravonel.ini.
  void placeAndModeAreKept() {
    win().show();
    win().openPreview();
    preview()->splitChoice->click();
    preview()->actualChoice->click();
    preview()->setGeometry(60, 70, 640, 420);
    // Read back instead of reusing the numbers set above, because the window system may adjust
    // them.
    const QRect placed = preview()->geometry();
    // Closing the main window has to finish writing the options before it returns, as the file is
    // read straight afterwards.
    QVERIFY(win().close());
    const IniOptions stored = ReadIniOptions(settingsDir_.toStdString());
    QCOMPARE(stored.Windows.PreviewMode, PreviewView::Split);
    QCOMPARE(stored.Windows.PreviewZoom, PreviewScale::Actual);
    QCOMPARE(QRect(stored.Windows.PreviewGeometry.x, stored.Windows.PreviewGeometry.y,
                   stored.Windows.PreviewGeometry.width, stored.Windows.PreviewGeometry.height),
             placed);

    // Builds a second set of windows on the same settings folder, as a new start would, so what
    // they show has to come from the stored options.
    w_ = CreateWindows(prompter_, settingsDir_);
    win().show();
    win().openPreview();
    QVERIFY(preview()->splitChoice->isChecked());
    QVERIFY(preview()->actualChoice->isChecked());
    QCOMPARE(preview()->geometry(), placed);
  }
};

// Supplies main() with a QApplication for the widgets; the moc include below belongs to the
// Q_OBJECT class defined above.
QTEST_MAIN(PreviewWindowTest)
#include "PreviewWindowTest.moc"
