#include <QtTest>

#include "qt/FontList.h"

#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QDropEvent>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>

#include "DialogTestSupport.h"
#include "ScriptedPrompter.h"
#include "app/AboutDialog.h"
#include "app/FormatDialog.h"
#include "app/LogoDialog.h"
#include "app/MainWindow.h"
#include "app/MaxFileSizeDialog.h"
#include "app/NameDialog.h"
#include "app/NameTemplateDialog.h"
#include "app/SizeDialog.h"
#include "app/StartUp.h"
#include "batch/RunDriver.h"
#include "batch/RunMessages.h"
#include "settings/Presets.h"
#include "settings/SettingsFiles.h"

using namespace dravonel;

namespace {

const QString kNothingToDo = QString::fromUtf8(messages::kNothingToDo);

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Small pictures, each with its own colour so outputs differ.
QStringList MakePictures(const QString& folder, const QStringList& names) {
  QDir().mkpath(folder);
  QStringList paths;
  int shade = 40;
  for (const QString& name : names) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(shade, 255 - shade, 120));
    shade += 50;
    const QString path = QDir(folder).filePath(name);
    image.save(path);
    paths << path;
  }
  return paths;
}

// Runs `action` at every pass of the event loop until it returns true: the
// run's yield points are passes of the loop, so the test acts between two steps
// of a run as a user at the menu would.
class AtYield : public QObject {
 public:
  explicit AtYield(std::function<bool()> action) : action_(std::move(action)) { timer_ = startTimer(0); }
  ~AtYield() override {
    if (timer_) killTimer(timer_);
  }

 protected:
  void timerEvent(QTimerEvent*) override {
    if (timer_ && action_()) {
      killTimer(timer_);
      timer_ = 0;
    }
  }

 private:
  std::function<bool()> action_;
  int timer_ = 0;
};

// Ends the next modal dialog once its event loop runs, without its closing checks.
void EndNextModal(std::function<void(QDialog*)> look = {}) {
  QTimer::singleShot(0, [look] {
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QDialog*>(w);
      if (d && d->isVisible() && d->isModal()) dialog = d;
    }
    QVERIFY(dialog);
    if (look) look(dialog);
    dialog->done(0);
  });
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> root_;
  QString settingsDir_, sourceDir_, outDir_;
  testing::ScriptedPrompter prompter_;
  AppWindows w_;

  MainWindow& win() { return *w_.main; }
  void CheckPrompter() { QVERIFY2(prompter_.Failures().isEmpty(), qPrintable(prompter_.Failures().join('\n'))); }
  QString SettingsFile(std::string_view name) const {
    return QDir(settingsDir_).filePath(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
  }
  // Source files and destination through the two pickers.
  void Pick(const QStringList& files, const QString& folder) {
    prompter_.AnswerOpenFiles(files);
    win().pickSourceButton->click();
    prompter_.AnswerFolder(folder);
    win().pickDestinationButton->click();
  }

 private slots:
  void init() {
    root_ = std::make_unique<QTemporaryDir>();
    settingsDir_ = root_->filePath(QStringLiteral("settings"));
    sourceDir_ = root_->filePath(QStringLiteral("D"));
    outDir_ = root_->filePath(QStringLiteral("out"));
    QDir().mkpath(settingsDir_);
    QDir().mkpath(outDir_);
    prompter_.Reset();
    w_ = CreateWindows(prompter_, settingsDir_);
  }
  void cleanup() {
    CheckPrompter();
    w_ = AppWindows();
    root_.reset();
  }

  void startUpLayoutAndEmptyFields() {
    win().show();
    QCOMPARE(win().windowTitle(), QStringLiteral("Dravonel v5.0"));
    QCOMPARE(win().controlsPanel->size(), QSize(506, 177));
    QCOMPARE(win().minimumSize(), win().maximumSize());
    QCOMPARE(win().startButton->text(), QStringLiteral("&С  т  а  р  т"));
    QCOMPARE(win().progressBar->value(), 0);
    QVERIFY(win().sourceFolderEdit->text().isEmpty());
    QVERIFY(win().destinationEdit->text().isEmpty());
    QVERIFY(win().sourceFolderEdit->isReadOnly() && win().destinationEdit->isReadOnly());
    QVERIFY(!win().stopAction->isEnabled());
    // The font list is filled and its initial entry chosen before Setting.dat is read.
    QCOMPARE(win().Settings().TextLogoFontName, kInitialFontChoice);
    QVERIFY(win().TextResources().fontList.size() > 1);
    QCOMPARE(win().TextResources().fontList.front(), std::string("Default"));
  }

  // The start button refuses until both a selection and a destination exist.
  void startButtonPreconditions() {
    win().show();
    const QStringList pics = MakePictures(sourceDir_, {QStringLiteral("a.png")});
    prompter_.ExpectMessage(kNothingToDo);
    win().startButton->click();

    prompter_.AnswerOpenFiles(pics);
    win().pickSourceButton->click();
    prompter_.ExpectMessage(kNothingToDo);
    win().startButton->click();

    // A source file deleted after picking refuses too.
    prompter_.AnswerFolder(outDir_);
    win().pickDestinationButton->click();
    QFile::rename(pics[0], pics[0] + QStringLiteral(".gone"));
    prompter_.ExpectMessage(kNothingToDo);
    win().startButton->click();
    QFile::rename(pics[0] + QStringLiteral(".gone"), pics[0]);

    win().startButton->click();
    QVERIFY(QFile::exists(QDir(outDir_).filePath(QStringLiteral("a_thumb.jpg"))));
    QVERIFY(win().startButton->isEnabled());
  }

  void sourcePickerShowsTheFolderAndWritesSettingIst() {
    win().show();
    const QStringList pics = MakePictures(sourceDir_, {"a.png", "b.png", "c.png"});
    prompter_.AnswerOpenFiles(pics);
    win().pickSourceButton->click();
    QCOMPARE(prompter_.lastTitle, QStringLiteral("Выберите файл или файлы для обработки"));
    QVERIFY(prompter_.lastMultiple);
    QCOMPARE(prompter_.lastFilters, MainWindow::SourceNameFilters());
    // The original twelve lines, then WebP, HEIC/HEIF, AVIF and JPEG XL; "all supported" names them too.
    QCOMPARE(prompter_.lastFilters.size(), 16);
    QVERIFY(prompter_.lastFilters.front().contains(QStringLiteral("*.HEIC")));
    QCOMPARE(prompter_.lastFilters.back(), QStringLiteral("Файлы JXL (*.JXL)"));
    QCOMPARE(win().sourceFolderEdit->text(), sourceDir_);
    QCOMPARE(win().Settings().SourceFiles.size(), size_t{3});
    QCOMPARE(ReadFromFileSettingsIst(settingsDir_.toStdString()).value_or(""), sourceDir_.toStdString());

    // The next use starts where the last one picked; Cancel empties the list but keeps the field.
    prompter_.AnswerOpenFiles({});
    win().pickSourceButton->click();
    QCOMPARE(prompter_.lastFolder, sourceDir_);
    QVERIFY(win().Settings().SourceFiles.empty());
    QCOMPARE(win().sourceFolderEdit->text(), sourceDir_);
    QCOMPARE(win().Settings().SourceFolder, sourceDir_.toStdString());
  }

  // A saved destination fills EditOut even when the picker is cancelled; the
  // stored folder is used as stored, since a lowered path names another folder here.
  void cancelledDestinationPickerAfterASavedOne() {
    win().show();
    const QString saved = root_->filePath(QStringLiteral("Saved/Фото/Out"));
    WriteFromText(SettingsFile(kDestinationFolderFileName), saved);
    prompter_.AnswerFolder({});
    win().pickDestinationButton->click();
    QCOMPARE(prompter_.lastFolder, saved);
    QCOMPARE(win().destinationEdit->text(), saved);
    QCOMPARE(win().Settings().DestinationFolder, saved.toStdString());

    prompter_.AnswerFolder(outDir_);
    win().pickDestinationButton->click();
    QCOMPARE(win().destinationEdit->text(), outDir_);
    QCOMPARE(ReadFromFileSettingsPol(settingsDir_.toStdString()).value_or(""), outDir_.toStdString());
  }

  // A path file that cannot be read: its error box, no picker, no change.
  void unreadablePathFileSkipsThePicker() {
    win().show();
    WriteAll(SettingsFile(kSourceFolderFileName), QByteArray(10, 'x'));
    prompter_.ExpectError(QStringLiteral("Read beyond end of file."));
    win().pickSourceButton->click();
    QVERIFY(win().sourceFolderEdit->text().isEmpty());
  }

  void closeBoxWritesSettingsAndExitDoesNot() {
    win().show();
    // The exit entry ends the event loop, without the close box's save.
    QTimer::singleShot(0, win().exitAction, &QAction::trigger);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!QFile::exists(SettingsFile(kSettingsFileName)));

    QVERIFY(win().close());
    QCOMPARE(ReadAll(SettingsFile(kSettingsFileName)).size(), 464);
  }

  // A short Setting.dat: its error box at start-up, defaults kept, the window
  // shown; the close box then writes a whole record over it.
  void shortSettingsFileAtStartUp() {
    JobSettings changed;
    changed.Quality = 12;
    auto record = EncodeSettingsRecord(changed);
    WriteAll(SettingsFile(kSettingsFileName), QByteArray(reinterpret_cast<const char*>(record.data()), 463));
    prompter_.ExpectError(QStringLiteral("Read beyond end of file."));
    win().show();
    QVERIFY(win().isVisible());
    QCOMPARE(win().Settings().Quality, 65);
    QVERIFY(win().close());
    QCOMPARE(ReadAll(SettingsFile(kSettingsFileName)).size(), 464);
  }

  // A failed save keeps the window open; the next close tries again.
  void failedSaveKeepsTheWindowOpen() {
    win().show();
    QDir(settingsDir_).removeRecursively();
    prompter_.ExpectError();
    QVERIFY(!win().close());
    QVERIFY(win().isVisible());
    QVERIFY(prompter_.Texts().back().endsWith('.'));
    QDir().mkpath(settingsDir_);
    QVERIFY(win().close());
    QVERIFY(QFile::exists(SettingsFile(kSettingsFileName)));
  }

  void settingsAreReadWhenShown() {
    JobSettings stored;
    stored.Format = OutputFormat::Png;
    stored.TextLogoFontName = 7;
    const auto record = EncodeSettingsRecord(stored);
    WriteAll(SettingsFile(kSettingsFileName), QByteArray(reinterpret_cast<const char*>(record.data()), 464));
    QCOMPARE(win().Settings().Format, OutputFormat::Jpg);
    win().show();
    QCOMPARE(win().Settings().Format, OutputFormat::Png);
    QCOMPARE(win().Settings().TextLogoFontName, 7);
  }

  // The logo dialog opens with only the group of the kind that is on taking input.
  void logoDialogOpensWithTheKindThatIsOn_data() {
    QTest::addColumn<bool>("picture");
    QTest::addColumn<bool>("text");
    QTest::newRow("picture") << true << false;
    QTest::newRow("text") << false << true;
    QTest::newRow("none") << false << false;
  }
  void logoDialogOpensWithTheKindThatIsOn() {
    QFETCH(bool, picture);
    QFETCH(bool, text);
    win().show();
    win().Settings().SetPictureLogoOn(picture);
    win().Settings().SetTextLogoOn(text);
    bool seen = false, pictureGroup = false, textGroup = false;
    EndNextModal([&](QDialog* d) {
      seen = d == w_.logo;
      pictureGroup = d->findChild<QWidget*>(QStringLiteral("EditLogotip"))->isEnabled();
      textGroup = d->findChild<QWidget*>(QStringLiteral("EditTextLogotipa"))->isEnabled();
    });
    win().logoButton->click();
    QVERIFY(seen);
    QCOMPARE(pictureGroup, picture);
    QCOMPARE(textGroup, text);
    QCOMPARE(win().Settings().PictureLogoOn, picture);
    QCOMPARE(win().Settings().TextLogoOn, text);
  }

  // NoResize: the format dialog opens with its filter and sharpness groups disabled.
  void formatDialogGroupsFollowTheSizeRule() {
    win().show();
    for (const bool noResize : {true, false}) {
      win().Settings().SizeRule = noResize ? SizeMode::NoResize : SizeMode::PixelsKeepAspect;
      int groups = 0;
      EndNextModal([&](QDialog* d) {
        for (QGroupBox* g : d->findChildren<QGroupBox*>()) {
          if (g->objectName() == QStringLiteral("GroupBoxFilter") || g->objectName() == QStringLiteral("GroupBoxChetk")) {
            ++groups;
            QCOMPARE(g->isEnabled(), !noResize);
          }
        }
      });
      win().formatButton->click();
      QCOMPARE(groups, 2);
    }
  }

  void menuEntriesOpenTheirWindows() {
    win().show();
    const std::pair<QAction*, QWidget*> entries[] = {
        {win().formatAction, w_.format}, {win().nameAction, w_.name}, {win().sizeAction, w_.size}, {win().logoAction, w_.logo},
        {win().aboutAction, w_.about}, {win().nameTemplateAction, w_.nameTemplate},
        {win().maxFileSizeAction, w_.maxFileSize}};
    for (const auto& [action, window] : entries) {
      QWidget* opened = nullptr;
      EndNextModal([&](QDialog* d) { opened = d; });
      action->trigger();
      QCOMPARE(opened, window);
    }
  }

  // The Параметры menu shows Dravonel.ini's options when it opens and changes
  // them when picked; the close box writes them back beside Setting.dat, and
  // the next window starts with them.
  void optionsMenuFollowsAndKeepsDravonelIni() {
    IniOptions stored;
    stored.Photo.AutoOrient = false;
    stored.Batch.Format = FormatOverride::Avif;
    stored.Batch.CustomFit = FitMode::Pad;
    stored.Batch.Crop = CropMode::Smart;
    stored.Batch.NameTemplate = "{n:03}";
    stored.Batch.MaxFileBytes = 150000;
    stored.Variants.List = "web=web|thumbs=small";
    WriteIniOptions(stored, settingsDir_.toStdString());
    win().show();
    QCOMPARE(win().Settings().Ini(), stored);
    QMenu* menu = win().optionsMenu;
    QCOMPARE(menu->title(), QStringLiteral("&Параметры"));
    auto entry = [&](const char* name) {
      QAction* action = menu->findChild<QAction*>(QString::fromLatin1(name));
      if (!action) qFatal("no entry %s", name);
      return action;
    };

    // Each entry: the check mark it shows for the options, and what picking it changes.
    struct Case {
      const char* entry;
      std::function<bool(const IniOptions&)> shown;
      std::function<void(IniOptions&)> pick;
    };
    auto choice = [](const char* name, auto BatchOptions::*field, auto value) {
      return Case{name, [=](const IniOptions& o) { return o.Batch.*field == value; },
                  [=](IniOptions& o) { o.Batch.*field = value; }};
    };
    auto photoSwitch = [](const char* name, bool PhotoOptions::*field) {
      return Case{name, [=](const IniOptions& o) { return o.Photo.*field; },
                  [=](IniOptions& o) { o.Photo.*field = !(o.Photo.*field); }};
    };
    auto batchSwitch = [](const char* name, bool BatchOptions::*field) {
      return Case{name, [=](const IniOptions& o) { return o.Batch.*field; },
                  [=](IniOptions& o) { o.Batch.*field = !(o.Batch.*field); }};
    };
    const Case cases[] = {
        photoSwitch("AutoOrient", &PhotoOptions::AutoOrient),
        photoSwitch("ColourToSrgb", &PhotoOptions::ColourToSrgb),
        photoSwitch("KeepMetadata", &PhotoOptions::KeepMetadata),
        photoSwitch("KeepGps", &PhotoOptions::KeepGps),
        batchSwitch("ShrinkOnly", &BatchOptions::ShrinkOnly),
        choice("ExtraOutput.webp-lossless", &BatchOptions::Format, FormatOverride::WebpLossless),
        choice("CustomFit.fit", &BatchOptions::CustomFit, FitMode::Fit),
        choice("CustomFit.fill", &BatchOptions::CustomFit, FitMode::Fill),
        choice("CustomFit.stretch", &BatchOptions::CustomFit, FitMode::Stretch),
        choice("CustomFit.pad", &BatchOptions::CustomFit, FitMode::Pad),
        choice("Crop.centre", &BatchOptions::Crop, CropMode::Centre),
        choice("Crop.smart", &BatchOptions::Crop, CropMode::Smart),
        choice("Crop.centre", &BatchOptions::Crop, CropMode::Centre),
        batchSwitch("ShrinkOnLoad", &BatchOptions::ShrinkOnLoad),
        batchSwitch("KeepDates", &BatchOptions::KeepDates),
        batchSwitch("DateFromExif", &BatchOptions::DateFromExif),
    };
    IniOptions expected = stored;
    for (const Case& c : cases) {
      QMetaObject::invokeMethod(menu, "aboutToShow");
      QVERIFY2(entry(c.entry)->isCheckable(), c.entry);
      QVERIFY2(entry(c.entry)->isChecked() == c.shown(expected), c.entry);
      entry(c.entry)->trigger();
      c.pick(expected);
      QVERIFY2(win().Settings().Ini() == expected, c.entry);
      QMetaObject::invokeMethod(menu, "aboutToShow");
      QVERIFY2(entry(c.entry)->isChecked() == c.shown(expected), c.entry);
    }
    // Exactly one choice of each field is marked.
    QMetaObject::invokeMethod(menu, "aboutToShow");
    for (const char* sub : {"ExtraOutput", "CustomFit", "Crop"}) {
      int marked = 0;
      for (QAction* a : menu->findChild<QMenu*>(QLatin1String(sub))->actions()) marked += a->isChecked();
      QVERIFY2(marked == 1, sub);
    }

    // GPS travels only with the rest of the metadata, the capture date only with the file's date.
    for (const auto& [leader, follower] : {std::pair{"KeepMetadata", "KeepGps"}, std::pair{"KeepDates", "DateFromExif"}}) {
      QVERIFY2(entry(follower)->isEnabled() == entry(leader)->isChecked(), follower);
      entry(leader)->trigger();
      QVERIFY2(entry(follower)->isEnabled() == entry(leader)->isChecked(), follower);
      QMetaObject::invokeMethod(menu, "aboutToShow");
      QVERIFY2(entry(follower)->isEnabled() == entry(leader)->isChecked(), follower);
    }
    expected.Photo.KeepMetadata = !expected.Photo.KeepMetadata;
    expected.Batch.KeepDates = !expected.Batch.KeepDates;
    QCOMPARE(win().Settings().Ini(), expected);

    // The entries offer an access key each, none shared in one menu.
    for (const char* name : {"CustomFit", "Crop", "ShrinkOnLoad", "NameTemplate", "MaxFileBytes", "KeepDates",
                             "DateFromExif", "OutputVariants", "CustomFit.stretch", "CustomFit.fit", "CustomFit.fill", "CustomFit.pad",
                             "Crop.centre", "Crop.smart"}) {
      QMenu* sub = menu->findChild<QMenu*>(QLatin1String(name));
      const QString text = sub ? sub->title() : entry(name)->text();
      QVERIFY2(!QKeySequence::mnemonic(text).isEmpty(), name);
    }
    QList<QMenu*> menus = menu->findChildren<QMenu*>();
    menus << menu;
    for (QMenu* m : menus) {
      QStringList keys;
      for (QAction* a : m->actions()) {
        const QKeySequence key = QKeySequence::mnemonic(a->text());
        if (key.isEmpty()) continue;
        QVERIFY2(!keys.contains(key.toString()), qPrintable(a->text()));
        keys << key.toString();
      }
    }

    QVERIFY(win().close());
    QCOMPARE(ReadIniOptions(settingsDir_.toStdString()), expected);
    w_ = CreateWindows(prompter_, settingsDir_);
    win().show();
    QCOMPARE(win().Settings().Ini(), expected);
  }

  // "Параметры → Пресеты": a preset replaces the options (not the pick) and
  // the dialogs show them when next opened; the options are saved under a
  // typed name, refused names say why; a saved preset is deleted, and the
  // built-ins are not offered for deleting.
  void presetsMenuAppliesSavesAndDeletes() {
    win().show();
    JobSettings& s = win().Settings();
    s.DestinationFolder = outDir_.toStdString();
    s.SourceFiles = {"/in/a.jpg"};
    QMenu* presets = win().optionsMenu->findChild<QMenu*>(QStringLiteral("Presets"));
    QVERIFY(presets);
    QCOMPARE(presets->title(), QStringLiteral("&Пресеты"));
    auto entry = [&](const QString& name) { return presets->findChild<QAction*>(name); };
    auto shown = [&] {
      QMetaObject::invokeMethod(presets, "aboutToShow");
      QStringList texts;
      for (QAction* a : presets->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
      return texts;
    };
    QCOMPARE(shown(), (QStringList{"&1 web", "&2 email", "&3 thumbs", "&4 square", "-", "&Сохранить как пресет…",
                                   "&Удалить пресет…"}));
    QVERIFY(!entry(QStringLiteral("DeletePreset"))->isEnabled());

    entry(QStringLiteral("Presets.square"))->trigger();
    QCOMPARE(s.SizeRule, SizeMode::Custom);
    QCOMPARE(s.CustomWidth, std::string("1080"));
    QCOMPARE(s.Batch.CustomFit, FitMode::Fill);
    QCOMPARE(s.Quality, 85);
    QCOMPARE(s.DestinationFolder, outDir_.toStdString());
    QCOMPARE(s.SourceFiles, std::vector<std::string>{"/in/a.jpg"});
    QString widthShown;
    EndNextModal([&](QDialog* d) { widthShown = d->findChild<QLineEdit*>(QStringLiteral("EditSWidth"))->text(); });
    win().sizeAction->trigger();
    QCOMPARE(widthShown, QStringLiteral("1080"));

    s.Quality = 33;
    prompter_.AnswerText(QStringLiteral("../up"));
    prompter_.ExpectError(
        QStringLiteral("В имени пресета могут быть только буквы, цифры, пробелы и знаки «-», «_», «.»."));
    entry(QStringLiteral("SavePreset"))->trigger();
    prompter_.AnswerText(QStringLiteral("Web"));
    prompter_.ExpectError(QStringLiteral("«Web» — встроенный пресет, его нельзя заменить. Выберите другое имя."));
    entry(QStringLiteral("SavePreset"))->trigger();
    prompter_.AnswerText(QStringLiteral("x"), false);  // Cancel
    entry(QStringLiteral("SavePreset"))->trigger();
    QVERIFY(!QDir(settingsDir_ + QStringLiteral("/presets")).exists());

    const QString name = QStringLiteral("Мой пресет");
    prompter_.AnswerText(QStringLiteral(" Мой пресет "));
    entry(QStringLiteral("SavePreset"))->trigger();
    const std::filesystem::path folder = settingsDir_.toStdString();
    QCOMPARE(LoadPreset(folder, name.toStdString(), s), s);
    QCOMPARE(LoadPreset(folder, name.toStdString(), {}).Quality, 33);
    // Saving over it asks first.
    s.Quality = 44;
    prompter_.AnswerText(name);
    prompter_.AnswerQuestion(false, QStringLiteral("Пресет «Мой пресет» уже есть. Заменить его?"));
    entry(QStringLiteral("SavePreset"))->trigger();
    QCOMPARE(LoadPreset(folder, name.toStdString(), {}).Quality, 33);

    QCOMPARE(shown().mid(4, 3), (QStringList{"-", "&5 Мой пресет", "-"}));
    QVERIFY(entry(QStringLiteral("DeletePreset"))->isEnabled());
    entry(QStringLiteral("Presets.") + name)->trigger();
    QCOMPARE(s.Quality, 33);

    prompter_.AnswerChoice(name);
    entry(QStringLiteral("DeletePreset"))->trigger();
    QCOMPARE(prompter_.lastItems, QStringList{name});
    QCOMPARE(ListPresets(folder).size(), size_t(4));
    QCOMPARE(shown().size(), 7);
    QVERIFY(!entry(QStringLiteral("DeletePreset"))->isEnabled());
  }

  // Alt+П opens "Параметры", П its "Пресеты", a number picks a preset.
  void presetsByKeyboard() {
    win().show();
    QVERIFY(QTest::qWaitForWindowActive(&win()));
    testing::AltKey(&win(), QChar(0x041F));
    QTRY_COMPARE(QApplication::activePopupWidget(), win().optionsMenu);
    QTest::sendKeyEvent(QTest::Click, win().optionsMenu, Qt::Key(0x041F), QString(QChar(0x043F)), Qt::NoModifier);
    QMenu* presets = win().optionsMenu->findChild<QMenu*>(QStringLiteral("Presets"));
    QTRY_COMPARE(QApplication::activePopupWidget(), presets);
    for (QAction* a : presets->actions()) {
      QVERIFY2(a->isSeparator() || a->text().contains(QLatin1Char('&')), qPrintable(a->text()));
    }
    QTest::keyClick(presets, Qt::Key_2);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(win().Settings().SizePixels, std::string("1024"));
    QCOMPARE(win().Settings().Quality, 75);
  }

  // Four files: the bar shows 0, 25, 50, 75 while they are processed, never 100, and 0 at the end;
  // during the run the panel's controls are disabled but the bar is not (it
  // would be drawn grey), the menu and the stop entry enabled.
  void progressAndPanelDuringARun() {
    win().show();
    Pick(MakePictures(sourceDir_, {"a.png", "b.png", "c.png", "d.png"}), outDir_);
    QList<int> shown;
    bool panelDisabled = true, barEnabled = true, menuEnabled = true, stopEnabled = true;
    AtYield watch([&] {
      if (!win().Running()) return false;
      const int v = win().progressBar->value();
      if (shown.isEmpty() || shown.back() != v) shown << v;
      for (QWidget* w : {static_cast<QWidget*>(win().sourceGroup), static_cast<QWidget*>(win().destinationGroup),
                         static_cast<QWidget*>(win().formatButton), static_cast<QWidget*>(win().nameButton),
                         static_cast<QWidget*>(win().sizeButton), static_cast<QWidget*>(win().logoButton),
                         static_cast<QWidget*>(win().startButton)}) {
        panelDisabled &= !w->isEnabled();
      }
      barEnabled &= win().progressBar->isEnabled();
      menuEnabled &= win().formatAction->isEnabled() && win().menuBar()->isEnabled();
      stopEnabled &= win().stopAction->isEnabled();
      return false;
    });
    win().startButton->click();
    QVERIFY(panelDisabled && barEnabled && menuEnabled && stopEnabled);
    QVERIFY2(!shown.contains(100), qPrintable(QString::number(shown.size())));
    for (int v : {25, 50, 75}) QVERIFY(shown.contains(v));
    QCOMPARE(win().progressBar->value(), 0);
    QVERIFY(win().startButton->isEnabled() && win().sourceGroup->isEnabled());
    QVERIFY(!win().stopAction->isEnabled());
  }

  // The exit entry during a run: the run goes on to its end, then the program ends.
  void exitDuringARunWaitsForTheRun() {
    win().show();
    Pick(MakePictures(sourceDir_, {"a.png", "b.png", "c.png"}), outDir_);
    AtYield exit([&] {
      if (!win().Running()) return false;
      win().exitAction->trigger();
      return true;
    });
    QTimer::singleShot(0, win().startButton, &QPushButton::click);
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(QDir(outDir_).entryList(QDir::Files).size(), 3);
    QVERIFY(!QFile::exists(SettingsFile(kSettingsFileName)));
  }

  // The close box during a run saves, ends the run after the file being written, then the program.
  void closeBoxDuringARunStopsItAndEnds() {
    win().show();
    Pick(MakePictures(sourceDir_, {"a.png", "b.png", "c.png"}), outDir_);
    const QString first = QDir(outDir_).filePath(QStringLiteral("a_thumb.jpg"));
    AtYield close([&] {
      if (!QFile::exists(first)) return false;
      win().close();
      return true;
    });
    QTimer::singleShot(0, win().startButton, &QPushButton::click);
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(QDir(outDir_).entryList(QDir::Files), QStringList{QStringLiteral("a_thumb.jpg")});
    QCOMPARE(ReadAll(SettingsFile(kSettingsFileName)).size(), 464);
    QVERIFY(!win().isVisible());
  }

  // An option changed from the menu between files applies to the files after it.
  void optionChangedDuringARunAppliesToLaterFiles() {
    win().show();
    Pick(MakePictures(sourceDir_, {"a.png", "b.png"}), outDir_);
    const QString first = QDir(outDir_).filePath(QStringLiteral("a_thumb.jpg"));
    AtYield change([&] {
      if (!QFile::exists(first)) return false;
      win().Settings().Format = OutputFormat::Png;  // as the format dialog does
      return true;
    });
    win().startButton->click();
    QVERIFY(QFile::exists(first));
    QVERIFY(QFile::exists(QDir(outDir_).filePath(QStringLiteral("b_thumb.png"))));
    QVERIFY(!QFile::exists(QDir(outDir_).filePath(QStringLiteral("b_thumb.jpg"))));
  }

  // "Остановить обработку" after the first file is written: the run ends there and says so.
  void stopEndsTheRunAfterTheFileBeingWritten() {
    win().show();
    Pick(MakePictures(sourceDir_, {"a.png", "b.png", "c.png"}), outDir_);
    const QString first = QDir(outDir_).filePath(QStringLiteral("a_thumb.jpg"));
    AtYield stop([&] {
      if (!QFile::exists(first)) return false;
      win().stopAction->trigger();
      return true;
    });
    prompter_.ExpectMessage(QStringLiteral("Обработка остановлена. Записано файлов: 1."));
    win().startButton->click();
    QVERIFY(!QFile::exists(QDir(outDir_).filePath(QStringLiteral("b_thumb.jpg"))));
    QVERIFY(!QFile::exists(QDir(outDir_).filePath(QStringLiteral("c_thumb.jpg"))));
    QStringList leftovers = QDir(outDir_).entryList(QDir::Files);
    QCOMPARE(leftovers, QStringList{QStringLiteral("a_thumb.jpg")});  // no temporary file left
    QVERIFY(win().startButton->isEnabled());
    QVERIFY(!win().stopAction->isEnabled());

    // The next run is a whole run again.
    prompter_.AnswerOverwrite(true, true);
    win().startButton->click();
    QCOMPARE(QDir(outDir_).entryList(QDir::Files).size(), 3);
  }

  // The overwrite window's answers, with and without "don't ask again", across files and runs.
  int OverwritePrompts() const {
    int n = 0;
    for (const auto& p : prompter_.Prompts()) n += p.kind == testing::ScriptedPrompter::Kind::Overwrite;
    return n;
  }
  void overwriteAnswersAcrossFiles() {
    win().show();
    Pick(MakePictures(sourceDir_, {"a.png", "b.png", "c.png"}), outDir_);
    const QStringList outs = {QDir(outDir_).filePath("a_thumb.jpg"), QDir(outDir_).filePath("b_thumb.jpg"),
                              QDir(outDir_).filePath("c_thumb.jpg")};
    auto markAll = [&] {
      for (const QString& o : outs) WriteAll(o, "old");
    };
    auto kept = [&] {
      QList<bool> k;
      for (const QString& o : outs) k << (ReadAll(o) == "old");
      return k;
    };

    markAll();
    prompter_.AnswerOverwrite(false, true);  // "Нет" with the box ticked: asked once, nothing replaced
    win().startButton->click();
    QCOMPARE(kept(), (QList<bool>{true, true, true}));
    QCOMPARE(OverwritePrompts(), 1);

    prompter_.AnswerOverwrite(true, true);  // a new run clears the box: asked again, all replaced
    win().startButton->click();
    QCOMPARE(kept(), (QList<bool>{false, false, false}));
    QCOMPARE(OverwritePrompts(), 2);
    QCOMPARE(win().Overwrite().OverwriteAnswer, 1);

    markAll();
    prompter_.AnswerOverwrite(true);
    prompter_.AnswerOverwrite(false);
    prompter_.AnswerOverwrite(true);
    win().startButton->click();
    QCOMPARE(kept(), (QList<bool>{false, true, false}));
  }

  // A picture that cannot be loaded among three: its message, the question, and the run goes on.
  void loadFailureAsksToContinue() {
    win().show();
    QStringList pics = MakePictures(sourceDir_, {"a.png", "c.png"});
    const QString bad = QDir(sourceDir_).filePath(QStringLiteral("b.png"));
    WriteAll(bad, "not a picture");
    Pick({pics[0], bad, pics[1]}, outDir_);
    // The reader's reason on a line of its own under the original message.
    prompter_.ExpectMessage(
        QStringLiteral("Невозможно загрузить файл b.png!\nCannot load image. Invalid or unexpected PNG image format."));
    prompter_.AnswerQuestion(true, QStringLiteral("Продолжить обработку других файлов?"));
    win().startButton->click();
    QCOMPARE(QDir(outDir_).entryList(QDir::Files), (QStringList{"a_thumb.jpg", "c_thumb.jpg"}));
    CheckPrompter();
  }

  // A photo cut short is processed from what could be decoded, and the window says so at the end.
  void damagedFileIsReportedAtTheEnd() {
    win().show();
    QImage image(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) image.setPixel(x, y, qRgb((x * 7) ^ (y * 13), x * y, y * 3));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, "JPG", 90));
    QDir().mkpath(sourceDir_);
    const QString cut = QDir(sourceDir_).filePath(QStringLiteral("cut.jpg"));
    WriteAll(cut, bytes.left(bytes.size() / 10));
    Pick({cut}, outDir_);
    prompter_.ExpectMessage(
        QStringLiteral("Файлы повреждены, обработано то, что удалось прочитать: 1.\ncut.jpg: Premature end of JPEG file"));
    win().startButton->click();
    QCOMPARE(QDir(outDir_).entryList(QDir::Files), QStringList{QStringLiteral("cut_thumb.jpg")});
    CheckPrompter();
  }

  // "Не останавливаться на ошибках": an unattended run asks nothing and lists its failures at the end.
  void runWithoutStoppingListsFailuresAtTheEnd() {
    win().show();
    QStringList pics = MakePictures(sourceDir_, {"a.png", "d.png"});
    const QString bad = QDir(sourceDir_).filePath(QStringLiteral("b.png"));
    const QString worse = QDir(sourceDir_).filePath(QStringLiteral("c.png"));
    WriteAll(bad, "not a picture");
    WriteAll(worse, "");
    Pick({pics[0], bad, worse, pics[1]}, outDir_);
    win().Settings().Batch.ContinueOnErrors = true;
    prompter_.ExpectMessage(QStringLiteral("Не обработано файлов: 2.\n"
                                           "b.png: Cannot load image. Invalid or unexpected PNG image format.\n"
                                           "c.png: Cannot load image. Invalid or unexpected PNG image format."));
    win().startButton->click();
    QCOMPARE(QDir(outDir_).entryList(QDir::Files), (QStringList{"a_thumb.jpg", "d_thumb.jpg"}));
    CheckPrompter();
  }

  // Dropping a folder and a file picks the supported files, as the source button would.
  void droppedFilesAndFolderArePicked() {
    win().show();
    MakePictures(sourceDir_, {"b.png", "a.JPG"});
    WriteAll(QDir(sourceDir_).filePath("notes.txt"), "x");
    MakePictures(QDir(sourceDir_).filePath("sub"), {"deep.png"});
    const QStringList other = MakePictures(root_->filePath("E"), {"e.bmp"});
    const QString unsupported = QDir(root_->filePath("E")).filePath("readme.md");
    WriteAll(unsupported, "x");

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(sourceDir_), QUrl::fromLocalFile(other[0]), QUrl::fromLocalFile(unsupported)});
    QVERIFY(Drop(&mime));
    const std::vector<std::string> expected = {QDir(sourceDir_).filePath("a.JPG").toStdString(),
                                               QDir(sourceDir_).filePath("b.png").toStdString(),
                                               other[0].toStdString()};
    QCOMPARE(win().Settings().SourceFiles, expected);
    QCOMPARE(win().sourceFolderEdit->text(), sourceDir_);
    QCOMPARE(ReadFromFileSettingsIst(settingsDir_.toStdString()).value_or(""), sourceDir_.toStdString());

    // Nothing supported: nothing changes.
    QMimeData none;
    none.setUrls({QUrl::fromLocalFile(unsupported)});
    QVERIFY(!Drop(&none));
    QCOMPARE(win().Settings().SourceFiles.size(), size_t{3});
  }

  // With "Включая вложенные папки" on, a dropped folder gives its whole tree
  // and the outputs keep it below the destination; off, today's behaviour.
  void droppedFolderWithSubfoldersKeepsTheTree() {
    win().show();
    MakePictures(sourceDir_, {"b.png"});
    MakePictures(QDir(sourceDir_).filePath("sub/Deeper"), {"c.PNG"});
    WriteAll(QDir(sourceDir_).filePath("sub/notes.txt"), "x");
    QAction* subfolders = win().findChild<QAction*>(QStringLiteral("IncludeSubfolders"));
    QVERIFY(subfolders);
    subfolders->setChecked(true);
    QVERIFY(win().Settings().Batch.IncludeSubfolders);
    prompter_.AnswerFolder(outDir_);
    win().pickDestinationButton->click();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(sourceDir_)});
    QVERIFY(Drop(&mime));
    QCOMPARE(win().Settings().SourceFiles,
             (std::vector<std::string>{QDir(sourceDir_).filePath("b.png").toStdString(),
                                       QDir(sourceDir_).filePath("sub/Deeper/c.PNG").toStdString()}));
    QCOMPARE(win().Settings().OutputSubfolders, (std::vector<std::string>{"", "sub/Deeper"}));
    win().startButton->click();
    QVERIFY(QFileInfo::exists(QDir(outDir_).filePath("b_thumb.jpg")));
    QVERIFY(QFileInfo::exists(QDir(outDir_).filePath("sub/Deeper/c_thumb.jpg")));

    subfolders->setChecked(false);
    QVERIFY(Drop(&mime));
    QCOMPARE(win().Settings().SourceFiles, std::vector<std::string>{QDir(sourceDir_).filePath("b.png").toStdString()});
    QVERIFY(win().Settings().OutputSubfolders.empty());
  }

  // The overwrite question says when the file to replace is one of the run's
  // own sources, however its path is spelled.
  void overwriteQuestionTellsTheRunsOwnSources() {
    win().show();
    const QStringList pics = MakePictures(sourceDir_, {"a.png"});
    Pick(pics, outDir_);
    WriteAll(QDir(outDir_).filePath("a_thumb.jpg"), "old");
    prompter_.AnswerOverwrite(false);
    win().startButton->click();
    QCOMPARE(prompter_.Prompts().back().text, QDir(outDir_).filePath("a_thumb.jpg"));
    QVERIFY(!prompter_.lastOverwriteOwnSource);

    // The picture written over itself, the destination spelled another way.
    win().Settings().Naming = NamingMode::KeepName;
    win().Settings().Format = OutputFormat::Png;
    win().Settings().DestinationFolder = (sourceDir_ + QStringLiteral("/../D/.")).toStdString();
    const QByteArray before = ReadAll(pics[0]);
    prompter_.AnswerOverwrite(false);
    win().startButton->click();
    QVERIFY(prompter_.lastOverwriteOwnSource);
    QCOMPARE(ReadAll(pics[0]), before);
  }

  // A dropped folder without pictures at its top level: it says so and the
  // previous pick is gone, so Start does not process the old files again.
  void droppedFolderWithoutPicturesClearsThePick() {
    win().show();
    const QStringList pics = MakePictures(sourceDir_, {"a.png"});
    Pick(pics, outDir_);
    const QString empty = root_->filePath(QStringLiteral("Empty"));
    MakePictures(QDir(empty).filePath("sub"), {"deep.png"});
    WriteAll(QDir(empty).filePath("notes.txt"), "x");

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(empty)});
    prompter_.ExpectMessage(QStringLiteral("В папке %1 нет изображений!\nИзображения вложенных папок берутся, когда "
                                           "включено «Параметры → Включая вложенные папки».").arg(empty));
    QVERIFY(!Drop(&mime));
    CheckPrompter();
    QVERIFY(win().Settings().SourceFiles.empty());
    QVERIFY(win().sourceFolderEdit->text().isEmpty());
    prompter_.ExpectMessage(kNothingToDo);
    win().startButton->click();
    QVERIFY(QDir(outDir_).entryList(QDir::Files).isEmpty());

    // With the sub-folders on, the same folder gives the picture of its sub-folder.
    win().Settings().Batch.IncludeSubfolders = true;
    QVERIFY(Drop(&mime));
    QCOMPARE(win().Settings().SourceFiles,
             std::vector<std::string>{QDir(empty).filePath("sub/deep.png").toStdString()});
    // A tree without any picture says so without the hint.
    QDir(QDir(empty).filePath("sub")).removeRecursively();
    prompter_.ExpectMessage(QStringLiteral("В папке %1 нет изображений!").arg(empty));
    QVERIFY(!Drop(&mime));
    QVERIFY(win().Settings().SourceFiles.empty());
  }

  // A picture logo left on at the last close, whose file SettingLog.dat names,
  // is drawn without a new pick, and the logo dialog shows its path.
  void pictureLogoFromThePreviousStart_data() {
    QTest::addColumn<bool>("fileStillThere");
    QTest::newRow("logo file there") << true;
    QTest::newRow("logo file gone") << false;
  }
  void pictureLogoFromThePreviousStart() {
    QFETCH(bool, fileStillThere);
    const QString logo = root_->filePath(QStringLiteral("logo.png"));
    {
      QImage image(8, 8, QImage::Format_RGB32);
      image.fill(QColor(255, 0, 0));
      image.setPixelColor(0, 7, QColor(0, 0, 255));  // the bottom-left colour is the transparent one
      QVERIFY(image.save(logo));
    }
    JobSettings previous;
    previous.SetPictureLogoOn(true);
    previous.PictureLogoPathText = logo.toStdString();
    previous.Format = OutputFormat::Png;
    previous.SizeRule = SizeMode::NoResize;
    QVERIFY(QDir().mkpath(settingsDir_));
    WriteToFileSettings(previous, settingsDir_.toStdString());
    WriteToFileSettingsLog(previous, settingsDir_.toStdString());
    if (!fileStillThere) QVERIFY(QFile::remove(logo));

    win().show();
    QCOMPARE(win().Settings().PictureLogoOn, true);
    QCOMPARE(win().Settings().PictureLogoPicked, fileStillThere);
    QString shown;
    EndNextModal([&](QDialog* d) { shown = d->findChild<QLineEdit*>(QStringLiteral("EditLogotip"))->text(); });
    win().logoButton->click();
    QCOMPARE(shown, fileStillThere ? logo : QString());

    QImage white(64, 48, QImage::Format_RGB32);
    white.fill(Qt::white);
    QDir().mkpath(sourceDir_);
    const QString picture = QDir(sourceDir_).filePath(QStringLiteral("a.png"));
    QVERIFY(white.save(picture));
    Pick({picture}, outDir_);
    win().startButton->click();
    const QImage out(QDir(outDir_).filePath(QStringLiteral("a_thumb.png")));
    QCOMPARE(out.size(), QSize(64, 48));
    // Bottom left, 10 pixels from the edges.
    QCOMPARE(out.pixelColor(12, 48 - 10 - 4) == QColor(255, 0, 0), fileStillThere);
  }

  // F10 and the menu titles' access keys open the menus; the menus are drawn in the window's font.
  void menusByKeyboard() {
    win().show();
    QVERIFY(QTest::qWaitForWindowActive(&win()));
    QMenuBar* bar = win().menuBar();
    QTest::keyClick(&win(), Qt::Key_F10);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QCOMPARE(QApplication::activePopupWidget(), bar->actions().value(0)->menu());
    QApplication::activePopupWidget()->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());

    testing::AltKey(&win(), QChar(0x041F));  // П: "Параметры"
    QTRY_VERIFY(QApplication::activePopupWidget());
    QCOMPARE(QApplication::activePopupWidget(), win().optionsMenu);
    QApplication::activePopupWidget()->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());

    // The entries of Параметры by their keys: a window, a switch, a submenu's choice.
    // Alt+П with the window active; the offscreen platform does not give the
    // activation back when a dialog closes, as a window manager does.
    auto openOptions = [&] {
      win().activateWindow();
      if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &win(); })) return false;
      testing::AltKey(&win(), QChar(0x041F));
      return QTest::qWaitFor([&] { return QApplication::activePopupWidget() == win().optionsMenu; });
    };
    const std::pair<QChar, QWidget*> windows[] = {{QChar(0x0448), w_.nameTemplate},   // ш: "Шаблон имени..."
                                                  {QChar(0x0444), w_.maxFileSize}};   // ф: "Ограничить размер файла..."
    for (const auto& [key, window] : windows) {
      QVERIFY(openOptions());
      QWidget* opened = nullptr;
      EndNextModal([&](QDialog* d) { opened = d; });
      testing::TypeText(win().optionsMenu, QString(key));
      QTRY_COMPARE(opened, window);
      QTRY_VERIFY(!QApplication::activePopupWidget());
    }
    QVERIFY(openOptions());
    testing::TypeText(win().optionsMenu, QStringLiteral("д"));  // "Сохранять дату файла"
    QTRY_VERIFY(win().Settings().Batch.KeepDates);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(openOptions());
    testing::TypeText(win().optionsMenu, QStringLiteral("р"));  // "Пользовательский размер"
    auto* fit = win().optionsMenu->findChild<QMenu*>(QStringLiteral("CustomFit"));
    QTRY_COMPARE(QApplication::activePopupWidget(), fit);
    testing::TypeText(fit, QStringLiteral("з"));  // "Заполнить с обрезкой"
    QTRY_COMPARE(win().Settings().Batch.CustomFit, FitMode::Fill);
    QTRY_VERIFY(!QApplication::activePopupWidget());

    // Every menu of the bar (the bar's own overflow list, which a fixed window never needs, aside).
    for (QMenu* menu : bar->findChildren<QMenu*>()) {
      if (menu->title().isEmpty()) continue;
      QCOMPARE(menu->font().pixelSize(), win().font().pixelSize());
      QCOMPARE(menu->font().family(), win().font().family());
    }
  }

  // Each window opens centred over the main window, the first time as later.
  void dialogsOpenCentred() {
    win().show();
    QVERIFY(QTest::qWaitForWindowExposed(&win()));
    const QPoint centre = win().geometry().center();
    const std::pair<QAction*, QWidget*> entries[] = {{win().formatAction, w_.format}, {win().nameAction, w_.name},
                                                     {win().sizeAction, w_.size},     {win().logoAction, w_.logo},
                                                     {win().aboutAction, w_.about},
                                                     {win().nameTemplateAction, w_.nameTemplate},
                                                     {win().maxFileSizeAction, w_.maxFileSize}};
    for (int opening = 0; opening < 2; ++opening) {
      for (const auto& [action, window] : entries) {
        QPoint seen;
        EndNextModal([&](QDialog* d) { seen = d->geometry().center(); });
        action->trigger();
        QVERIFY2((seen - centre).manhattanLength() <= 1,
                 qPrintable(QStringLiteral("%1 at %2,%3, not %4,%5")
                                .arg(window->windowTitle()).arg(seen.x()).arg(seen.y()).arg(centre.x()).arg(centre.y())));
      }
    }
  }

 private:
  // A drag entering the window and dropped there, as a file manager sends it.
  bool Drop(QMimeData* mime) {
    QDragEnterEvent enter(QPoint(100, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&win(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(100, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(&win(), &drop);
    return drop.isAccepted();
  }
  void WriteFromText(const QString& file, const QString& text) {
    const auto record = EncodePathRecord(text.toStdString());
    WriteAll(file, QByteArray(reinterpret_cast<const char*>(record.data()), static_cast<int>(record.size())));
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
