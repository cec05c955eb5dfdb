#include "app/StartUp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <string_view>

#include "app/AboutDialog.h"
#include "app/AppInfo.h"
#include "app/FormatDialog.h"
#include "app/LogoDialog.h"
#include "app/MainWindow.h"
#include "app/MaxFileSizeDialog.h"
#include "app/OutputVariantsDialog.h"
#include "app/NameDialog.h"
#include "app/NameTemplateDialog.h"
#include "app/OverwriteDialog.h"
#include "app/SizeDialog.h"

namespace dravonel {

AppWindows::AppWindows() = default;
AppWindows::AppWindows(AppWindows&&) noexcept = default;
AppWindows& AppWindows::operator=(AppWindows&&) noexcept = default;
AppWindows::~AppWindows() = default;

namespace {

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `bytes`, 0 when
// there is none (a stray or overlong byte, a surrogate, beyond U+10FFFF).
size_t SequenceLength(std::string_view bytes, char32_t& codePoint) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  char32_t value = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    if (!Continuation(at(i))) return 0;
    value = (value << 6) | (at(i) & 0x3F);
  }
  codePoint = value;
  return length;
}

// Arguments as text for QCommandLineParser and back, without loss: UTF-8
// decodes as usual and each byte outside it becomes the lone surrogate
// U+DC80..U+DCFF, which no UTF-8 gives, so a file name that is not UTF-8
// comes back as the bytes it was.  Qt's own decoding would replace them.
QString ArgumentText(std::string_view bytes) {
  QString text;
  while (!bytes.empty()) {
    char32_t codePoint = 0;
    const size_t length = SequenceLength(bytes, codePoint);
    if (length == 0) {
      text += QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[0])));
      bytes.remove_prefix(1);
      continue;
    }
    if (QChar::requiresSurrogates(codePoint)) {
      text += QChar(QChar::highSurrogate(codePoint));
      text += QChar(QChar::lowSurrogate(codePoint));
    } else {
      text += QChar(static_cast<char16_t>(codePoint));
    }
    bytes.remove_prefix(length);
  }
  return text;
}

std::string ArgumentBytes(const QString& text) {
  std::string bytes;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (unit >= 0xDC80 && unit <= 0xDCFF) {
      bytes += static_cast<char>(unit - 0xDC00);
      continue;
    }
    qsizetype length = 1;
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) length = 2;
    bytes += text.mid(i, length).toStdString();
    i += length - 1;
  }
  return bytes;
}

struct StartOptions {
  QCommandLineOption language{
      QStringLiteral("lang"),
      QStringLiteral("Language of the windows: ru or en (default: the locale's, Russian unless English)."),
      QStringLiteral("language")};
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this text.")};
  QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Show the program version.")};

  explicit StartOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "Reduce or enlarge pictures in a batch.  The FILEs and folders named are picked\n"
        "as if they had been dropped on the window: a folder gives its pictures, and\n"
        "those of its sub-folders too when the Options menu's sub-folder switch is on."));
    parser.addOptions({language, help, version});
    parser.addPositionalArgument(QStringLiteral("FILE|FOLDER"), QStringLiteral("Pictures and folders to pick."),
                                 QStringLiteral("[FILE|FOLDER...]"));
  }
};

}  // namespace

std::optional<StartArguments> ParseStartArguments(const std::vector<std::string>& arguments, QString& error,
                                                  const EnvironmentReader& env) {
  QCommandLineParser parser;
  const StartOptions options(parser);
  QStringList texts{QStringLiteral("dravonel")};
  for (const std::string& a : arguments) texts << ArgumentText(a);
  if (!parser.parse(texts)) {
    error = parser.errorText();
    return std::nullopt;
  }
  StartArguments start;
  start.help = parser.isSet(options.help);
  start.version = parser.isSet(options.version);
  if (parser.isSet(options.language)) {
    const QString named = parser.values(options.language).constLast();
    const auto language = LanguageNamed(named);
    if (!language) {
      error = QStringLiteral("unknown language '%1' for --lang (expected ru or en)").arg(named);
      return std::nullopt;
    }
    start.language = *language;
  } else {
    start.language = LanguageOfLocale(env);
  }
  for (const QString& path : parser.positionalArguments()) start.paths.push_back(ArgumentBytes(path));
  return start;
}

QString StartHelpText() {
  QCommandLineParser parser;
  const StartOptions options(parser);
  return parser.helpText();
}

AppWindows CreateWindows(Prompter& prompter, const QString& settingsFolder) {
  QCoreApplication::setApplicationName(kAppTitle);
  AppWindows w;
  w.main = std::make_unique<MainWindow>(prompter, settingsFolder);
  MainWindow* main = w.main.get();
  w.format = new FormatDialog(main->Settings(), prompter, main);
  w.name = new NameDialog(main->Settings(), prompter, main);
  w.size = new SizeDialog(main->Settings(), prompter, main);
  w.about = new AboutDialog(prompter, main);
  w.logo = new LogoDialog(main->Settings(), prompter, settingsFolder, main);
  w.overwrite = new OverwriteDialog(main);
  main->SetDialogs(w.format, w.name, w.size, w.about, w.logo);
  w.nameTemplate = new NameTemplateDialog(main->Settings(), prompter, main);
  w.maxFileSize = new MaxFileSizeDialog(main->Settings(), prompter, main);
  w.outputVariants = new OutputVariantsDialog(main->Settings(), prompter, settingsFolder, main);
  main->SetOptionWindows(w.nameTemplate, w.maxFileSize, w.outputVariants);
  return w;
}

void ShowMainWindow(AppWindows& windows, const std::vector<std::string>& paths) {
  windows.main->show();
  if (!paths.empty()) windows.main->PickAsDropped(paths);
}

}  // namespace dravonel
