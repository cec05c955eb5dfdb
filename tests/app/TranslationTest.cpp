#include <QtTest>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>
#include <QCheckBox>
#include <QRadioButton>
#include <QKeySequence>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <map>
#include <set>

#include "ScriptedPrompter.h"
#include "app/AboutDialog.h"
#include "app/FileListWindow.h"
#include "app/FormatDialog.h"
#include "app/LogoDialog.h"
#include "app/MainWindow.h"
#include "app/MaxFileSizeDialog.h"
#include "app/NameDialog.h"
#include "app/NameTemplateDialog.h"
#include "app/OverwriteDialog.h"
#include "app/RunSummaryBox.h"
#include "app/SizeDialog.h"
#include "app/StartUp.h"
#include "batch/RunDriver.h"
#include "batch/RunMessages.h"
#include "qt/InterfaceLanguage.h"

using namespace dravonel;

namespace {

const QString kSourceRoot = QDir::cleanPath(QStringLiteral(DRAVONEL_SOURCE_DIR));
const QString kKeptTs = kSourceRoot + QStringLiteral("/translations/dravonel_en.ts");

struct TsMessage {
  QString translation;
  QString type;  // "unfinished", "vanished", "obsolete" or empty for a finished one
};
using TsMessages = std::map<std::pair<QString, QString>, TsMessage>;  // (context, source)

TsMessages ReadTs(const QString& path) {
  TsMessages out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return out;
  QXmlStreamReader xml(&file);
  QString context, source;
  while (!xml.atEnd()) {
    if (!xml.readNextStartElement()) continue;
    if (xml.name() == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (xml.name() == QLatin1String("source")) {
      source = xml.readElementText();
    } else if (xml.name() == QLatin1String("translation")) {
      const QString type = xml.attributes().value(QLatin1String("type")).toString();
      out[{context, source}] = {xml.readElementText(), type};
    }
  }
  return out;
}

bool HasCyrillic(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0x400 && c.unicode() <= 0x4FF) return true;
  }
  return false;
}

QStringList Placeholders(const QString& text) {
  QStringList found;
  for (const auto& m : QRegularExpression(QStringLiteral("%\\d")).globalMatch(text)) found << m.captured();
  found.sort();
  return found;
}

// The string literals of a C++ source, comments left out, adjacent literals
// joined, the common escapes decoded.
QStringList StringLiterals(const QString& code) {
  QStringList out;
  QString current;
  bool pending = false;
  const qsizetype n = code.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = code[i];
    if (c == QLatin1Char('/') && i + 1 < n && code[i + 1] == QLatin1Char('/')) {
      i = code.indexOf(QLatin1Char('\n'), i);
      if (i < 0) break;
    } else if (c == QLatin1Char('/') && i + 1 < n && code[i + 1] == QLatin1Char('*')) {
      i = code.indexOf(QStringLiteral("*/"), i + 2);
      if (i < 0) break;
      i += 2;
    } else if (c == QLatin1Char('\'')) {
      for (++i; i < n && code[i] != QLatin1Char('\''); ++i) {
        if (code[i] == QLatin1Char('\\')) ++i;
      }
      ++i;
    } else if (c == QLatin1Char('"')) {
      for (++i; i < n && code[i] != QLatin1Char('"'); ++i) {
        if (code[i] == QLatin1Char('\\') && i + 1 < n) {
          const QChar e = code[++i];
          current += e == QLatin1Char('n') ? QChar('\n') : e == QLatin1Char('r') ? QChar('\r') : e == QLatin1Char('t') ? QChar('\t') : e;
        } else {
          current += code[i];
        }
      }
      ++i;
      pending = true;
    } else {
      if (!c.isSpace() && pending) {
        out << current;
        current.clear();
        pending = false;
      }
      ++i;
    }
  }
  if (pending) out << current;
  return out;
}

// Every text a window shows: titles, captions, labels, tooltips, menus and list entries.
QStringList ShownTexts(QWidget* window) {
  QStringList texts{window->windowTitle()};
  for (QWidget* w : window->findChildren<QWidget*>()) {
    texts << w->toolTip();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) texts << g->title();
    if (auto* m = qobject_cast<QMenu*>(w)) texts << m->title();
    if (auto* box = qobject_cast<QComboBox*>(w); box && box->objectName() != QLatin1String("ComboBoxFont")) {
      for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    }
  }
  for (QAction* a : window->findChildren<QAction*>()) texts << a->text();
  return texts;
}

QStringList CyrillicTexts(const QStringList& texts) {
  QStringList out;
  for (const QString& t : texts) {
    if (HasCyrillic(t)) out << t;
  }
  return out;
}

// What is wrong with the access keys a window offers at once: a key that two
// of its visible buttons, buddied labels, frames or menu titles share, and a
// choice (radio button, check box) with no key of its own or of its frame.
QStringList AccessKeyProblems(QWidget* window) {
  std::map<QKeySequence, QStringList> users;
  QStringList problems;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) text = l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (!key.isEmpty()) users[key] << text;
    if (key.isEmpty() && (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w))) {
      auto* frame = qobject_cast<QGroupBox*>(w->parentWidget());
      if (!frame || QKeySequence::mnemonic(frame->title()).isEmpty()) {
        problems << window->windowTitle() + QStringLiteral(": no access key: ") + text;
      }
    }
  }
  if (auto* main = qobject_cast<QMainWindow*>(window)) {
    for (QAction* a : main->menuBar()->actions()) {
      const QKeySequence key = QKeySequence::mnemonic(a->text());
      if (key.isEmpty()) problems << QStringLiteral("menu without access key: ") + a->text();
      users[key] << a->text();
    }
  }
  for (const auto& [key, texts] : users) {
    if (texts.size() > 1) problems << window->windowTitle() + QStringLiteral(": one key for ") + texts.join(QStringLiteral(" | "));
  }
  return problems;
}

EnvironmentReader Environment(const QString& assignments) {
  std::map<std::string, std::string> vars;
  for (const QString& a : assignments.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const auto eq = a.indexOf(QLatin1Char('='));
    vars[a.left(eq).toStdString()] = a.mid(eq + 1).toStdString();
  }
  return [vars](const char* name) {
    const auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

// The numbers the file list and the run's summary show: a summary of two
// files written and one failed in 3.21 s, then the file list's size of a
// 2048-byte file made in `folder`.
QStringList NumbersShown(const QString& folder) {
  RunReport report;
  report.files.resize(3);
  report.files[0].result = report.files[1].result = FileOutcome::Result::Written;
  report.files[2].result = FileOutcome::Result::LoadFailed;
  const QString file = QDir(folder).filePath(QStringLiteral("two-kb.png"));
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(2048, 'x')) != 2048) return {};
  out.close();
  FileListModel model;
  model.SetFiles({QFile::encodeName(file).toStdString()});
  return {RunSummaryText(report, 3.21), model.index(0, FileListModel::Bytes).data().toString()};
}

}  // namespace

class TranslationTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { UseInterfaceLanguage(InterfaceLanguage::Russian); }

  // The kept translation holds exactly the texts the sources mark, each
  // finished and with the placeholders of its Russian text.
  void keptTranslationIsCurrentAndFinished() {
    const TsMessages kept = ReadTs(kKeptTs);
    QVERIFY2(!kept.empty(), qPrintable(kKeptTs));
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.ts"));
    QVERIFY(QFile::copy(kKeptTs, fresh));
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral("bash"), {kSourceRoot + QStringLiteral("/scripts/update-translations.sh"), fresh});
    QVERIFY(lupdate.waitForFinished(120000));
    if (lupdate.exitCode() == 2) QSKIP("lupdate (Qt 6) is not installed");
    QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());

    const TsMessages current = ReadTs(fresh);
    QStringList problems;
    for (const auto& [key, message] : current) {
      const QString where = key.first + QStringLiteral(": ") + key.second;
      if (!kept.count(key)) problems << QStringLiteral("not in the kept translation: ") + where;
      if (!message.type.isEmpty()) problems << message.type + QStringLiteral(": ") + where;
      if (message.translation.trimmed().isEmpty()) problems << QStringLiteral("empty: ") + where;
      if (Placeholders(message.translation) != Placeholders(key.second)) {
        problems << QStringLiteral("placeholders differ: ") + where;
      }
      if (HasCyrillic(message.translation)) problems << QStringLiteral("still Russian: ") + where;
    }
    for (const auto& [key, message] : kept) {
      if (!current.count(key)) problems << QStringLiteral("no longer in the sources: ") + key.first + QStringLiteral(": ") + key.second;
    }
    QVERIFY2(problems.isEmpty(),
             qPrintable(problems.join(QLatin1Char('\n')) + QStringLiteral("\n(run scripts/update-translations.sh, "
                                                                        "then translate what it marks unfinished)")));
  }

  // A Russian text written without a mark would stay Russian in English; every
  // one must be a source of the translation.
  void everyRussianTextIsMarked() {
    std::set<QString> sources;
    for (const auto& [key, message] : ReadTs(kKeptTs)) sources.insert(key.second);
    QVERIFY(!sources.empty());
    // Not interface texts: the answers the command line accepts besides y/yes.
    const std::set<QString> notShown{QStringLiteral("д"), QStringLiteral("да")};
    QStringList unmarked;
    QDirIterator it(kSourceRoot + QStringLiteral("/src"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
      QFile file(it.next());
      QVERIFY(file.open(QIODevice::ReadOnly));
      ++files;
      for (const QString& literal : StringLiterals(QString::fromUtf8(file.readAll()))) {
        if (HasCyrillic(literal) && !sources.count(literal) && !notShown.count(literal)) {
          unmarked << it.fileInfo().fileName() + QStringLiteral(": ") + literal;
        }
      }
    }
    QVERIFY(files > 50);
    QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QLatin1Char('\n'))));
  }

  void literalScanner() {
    const QStringList found = StringLiterals(QStringLiteral(
        "a(\"один\" \"два\"); // \"комментарий\"\n/* \"нет\" */ c = '\"'; d(\"кав\\\"ычка\\n\", \"x\");"));
    QCOMPARE(found, QStringList({QStringLiteral("одиндва"), QStringLiteral("кав\"ычка\n"), QStringLiteral("x")}));
  }

  void languageOfLocale_data() {
    QTest::addColumn<QString>("environment");
    QTest::addColumn<bool>("english");
    QTest::newRow("nothing set") << QString() << false;
    QTest::newRow("LANG English") << "LANG=en_US.UTF-8" << true;
    QTest::newRow("LANG bare en") << "LANG=en" << true;
    QTest::newRow("LANG Russian") << "LANG=ru_RU.UTF-8" << false;
    QTest::newRow("LANG German") << "LANG=de_DE.UTF-8" << false;
    QTest::newRow("LANG C") << "LANG=C.UTF-8" << false;
    QTest::newRow("not a language prefix") << "LANG=enx_XX" << false;
    QTest::newRow("LC_MESSAGES over LANG") << "LC_MESSAGES=en_GB.UTF-8 LANG=ru_RU.UTF-8" << true;
    QTest::newRow("LC_ALL over LC_MESSAGES") << "LC_ALL=ru_RU.UTF-8 LC_MESSAGES=en_GB.UTF-8" << false;
    QTest::newRow("LC_ALL English") << "LC_ALL=en_US.UTF-8 LANG=ru_RU.UTF-8" << true;
    QTest::newRow("LC_ALL C wins, LANGUAGE ignored") << "LC_ALL=C LANG=en_US.UTF-8 LANGUAGE=en" << false;
    QTest::newRow("LANGUAGE list, first known") << "LANG=ru_RU.UTF-8 LANGUAGE=de:en_GB:ru" << true;
    QTest::newRow("LANGUAGE Russian first") << "LANG=en_US.UTF-8 LANGUAGE=ru:en" << false;
    QTest::newRow("LANGUAGE without a known one") << "LANG=en_US.UTF-8 LANGUAGE=de:fr" << true;
  }
  void languageOfLocale() {
    QFETCH(QString, environment);
    QFETCH(bool, english);
    QCOMPARE(LanguageOfLocale(Environment(environment)) == InterfaceLanguage::English, english);
  }

  // --lang wins over the locale and leaves the files to pick.
  void languageOption_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<int>("language");  // -1: refused
    QTest::addColumn<QStringList>("left");
    const QStringList files{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.png")};
    QTest::newRow("locale") << files << "LANG=en_US.UTF-8" << 1 << files;
    QTest::newRow("--lang en") << QStringList{"/p/a.jpg", "--lang", "en", "/p/b.png"} << "LANG=ru_RU.UTF-8" << 1 << files;
    QTest::newRow("--lang=ru") << QStringList{"--lang=ru", "/p/a.jpg", "/p/b.png"} << "LANG=en_US.UTF-8" << 0 << files;
    QTest::newRow("upper case") << QStringList{"--lang", "EN"} << QString() << 1 << QStringList();
    QTest::newRow("unknown") << QStringList{"--lang", "de"} << QString() << -1 << QStringList();
    QTest::newRow("missing value") << QStringList{"/p/a.jpg", "--lang"} << QString() << -1 << QStringList();
  }
  void languageOption() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(int, language);
    QFETCH(QStringList, left);
    QString error;
    std::vector<std::string> given;
    for (const QString& a : arguments) given.push_back(a.toStdString());
    const auto chosen = ParseStartArguments(given, error, Environment(environment));
    if (language < 0) {
      QVERIFY(!chosen);
      QVERIFY2(error.contains(QLatin1String("lang")), qPrintable(error));
      return;
    }
    QVERIFY(chosen);
    QCOMPARE(static_cast<int>(chosen->language), language == 1 ? static_cast<int>(InterfaceLanguage::English)
                                                               : static_cast<int>(InterfaceLanguage::Russian));
    QVERIFY(error.isEmpty());
    std::vector<std::string> expected;
    for (const QString& f : left) expected.push_back(f.toStdString());
    QCOMPARE(chosen->paths, expected);
  }

  // Started with --lang en, every window, menu, list and Qt's own buttons
  // speak English; back in Russian they speak Russian again.
  // In both languages every window offers each access key once, and each
  // choice has one of its own or its frame's; the format dialog once per panel.
  void accessKeysAreConsistent_data() {
    QTest::addColumn<bool>("english");
    QTest::newRow("Russian") << false;
    QTest::newRow("English") << true;
  }
  void accessKeysAreConsistent() {
    QFETCH(bool, english);
    QVERIFY(UseInterfaceLanguage(english ? InterfaceLanguage::English : InterfaceLanguage::Russian));
    QTemporaryDir settings;
    testing::ScriptedPrompter prompter;
    AppWindows w = CreateWindows(prompter, settings.path());
    QStringList problems;
    for (QWidget* window : {static_cast<QWidget*>(w.main.get()), static_cast<QWidget*>(w.name),
                            static_cast<QWidget*>(w.size), static_cast<QWidget*>(w.about), static_cast<QWidget*>(w.logo),
                            static_cast<QWidget*>(w.overwrite), static_cast<QWidget*>(w.nameTemplate),
                            static_cast<QWidget*>(w.maxFileSize)}) {
      problems << AccessKeyProblems(window);
    }
    for (int format = 0; format < 9; ++format) {
      w.main->Settings().Format = OutputFormat(format);
      w.format->SettingsLoaded();
      problems << AccessKeyProblems(w.format);
    }
    problems.removeDuplicates();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  }

  void windowsInEnglishAndBack() {
    QString error;
    const auto start = ParseStartArguments({"--lang", "en"}, error, Environment(QStringLiteral("LANG=ru_RU.UTF-8")));
    QVERIFY(start);
    QVERIFY(UseInterfaceLanguage(start->language));
    QTemporaryDir settings;
    testing::ScriptedPrompter prompter;
    {
      AppWindows w = CreateWindows(prompter, settings.path());
      w.main->show();
      QVERIFY(QTest::qWaitForWindowExposed(w.main.get()));
      const QList<QWidget*> windows{w.main.get(), w.format,    w.name,         w.size,       w.about,
                                    w.logo,       w.overwrite, w.nameTemplate, w.maxFileSize};
      for (QWidget* window : windows) {
        QStringList russian = CyrillicTexts(ShownTexts(window));
        // The logo text is a setting's value, not a caption.
        russian.removeAll(QString::fromStdString(w.main->Settings().TextLogoText));
        QVERIFY2(russian.isEmpty(), qPrintable(window->windowTitle() + QStringLiteral(": ") + russian.join(" | ")));
      }
      QCOMPARE(w.main->startButton->text().remove(QLatin1Char('&')), QStringLiteral("S  t  a  r  t"));
      QCOMPARE(w.main->windowTitle(), QStringLiteral("Dravonel v5.0"));
      QCOMPARE(w.main->optionsMenu->title().remove(QLatin1Char('&')), QStringLiteral("Options"));
      QCOMPARE(w.name->windowTitle(), QStringLiteral("Output file name"));
      QCOMPARE(w.size->findChild<QAbstractButton*>(QStringLiteral("RadioButtonNoSize"))->text().remove(QLatin1Char('&')),
               QStringLiteral("No resizing (conversion only)"));
      // The outputs end in _thumb; the Russian caption keeps its own wording.
      QCOMPARE(w.name->findChild<QAbstractButton*>(QStringLiteral("RadioButtonAddTrumb"))->text().remove(QLatin1Char('&')),
               QStringLiteral("Add the word thumb to the file name"));
      // PNG's level is its compression, and the scale's line fits its panel.
      w.main->Settings().Format = OutputFormat::Png;
      w.format->SettingsLoaded();
      auto* png = w.format->findChild<QGroupBox*>(QStringLiteral("GroupBoxPNG"));
      bool compression = false;
      for (QLabel* label : png->findChildren<QLabel*>()) {
        compression |= label->text().contains(QLatin1String("Compression"));
        QVERIFY(!label->text().contains(QLatin1String("Packing")));
        QVERIFY2(label->geometry().right() < png->width(), qPrintable(label->text()));
      }
      QVERIFY(compression);
      // "Choose a filter" has its access key on its first letter.
      const QString filter = w.format->findChild<QGroupBox*>(QStringLiteral("GroupBoxFilter"))->title();
      QCOMPARE(QString(filter).remove(QLatin1Char('&')), QStringLiteral("Choose a filter"));
      QCOMPARE(QKeySequence::mnemonic(filter), QKeySequence(Qt::ALT | Qt::Key_C));
      QVERIFY(MainWindow::SourceNameFilters().front().startsWith(QLatin1String("All supported files (*.BMP")));
      QCOMPARE(MainWindow::SourceNameFilters().back(), QStringLiteral("JXL files (*.JXL)"));
      QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
      QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("No"));
      // A dialog's own refusal.
      w.main->Settings().SizeRule = SizeMode::PixelsKeepAspect;
      w.main->Settings().SizePixels = "0";
      prompter.ExpectMessage(QStringLiteral("The field must not be empty or zero!"));
      w.size->show();
      w.size->close();
      QVERIFY(w.size->isVisible());
      w.main->Settings().SizePixels = "100";
      w.size->close();
      QVERIFY(prompter.Failures().isEmpty());
    }
    // The run's texts, composed in the core.
    QCOMPARE(QString::fromStdString(messages::LoadFailed("%1 фото.png")), QStringLiteral("Cannot load file %1 фото.png!"));
    QCOMPARE(QString::fromStdString(messages::ResizeQuestion("a.bmp")),
             QStringLiteral("Error resizing file a.bmp! \rContinue processing the other files?"));
    QCOMPARE(QString::fromStdString(messages::NothingToDo()),
             QStringLiteral("No pictures to process, or no destination folder chosen!"));
    // Their decimal mark is the language's, whatever the locale says (Russian here).
    QCOMPARE(NumbersShown(settings.path()),
             (QStringList{QStringLiteral("Written: 2, skipped: 0, failed: 1 in 3.2 s"), QStringLiteral("2.0 KB")}));

    UseInterfaceLanguage(InterfaceLanguage::Russian);
    AppWindows w = CreateWindows(prompter, settings.path());
    QCOMPARE(w.main->startButton->text().remove(QLatin1Char('&')), QStringLiteral("С  т  а  р  т"));
    QCOMPARE(w.name->windowTitle(), QStringLiteral("Имя файла при выводе"));
    QCOMPARE(QString::fromStdString(messages::LoadFailed("a.png")), QStringLiteral("Невозможно загрузить файл a.png!"));
    QCOMPARE(NumbersShown(settings.path()),
             (QStringList{QStringLiteral("Записано: 2, пропущено: 0, с ошибками: 1 за 3,2 с"), QStringLiteral("2,0 КБ")}));
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    QVERIFY2(HasCyrillic(box.button(QMessageBox::No)->text()), qPrintable(box.button(QMessageBox::No)->text()));
  }
};

QTEST_MAIN(TranslationTest)
#include "TranslationTest.moc"
