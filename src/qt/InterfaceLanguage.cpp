/*
 * Chooses between Russian and English and keeps the running application's translators in step with
 * the choice. LanguageOfLocale only reads the environment; UseInterfaceLanguage does the
 * switching, with the installed translators and the language in effect held in function-local
 * statics. DecimalText reads that last state, so numbers follow the texts actually loaded, not the
 * language asked for.
 */
#include "qt/InterfaceLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <cstdlib>

#include "platform/Translatable.h"

namespace dravonel {

namespace {

// "en", "en_GB", "en_US.UTF-8", "en@euro": the language part of a locale name.
bool NamesLanguage(std::string_view locale, std::string_view language) {
  if (locale.substr(0, language.size()) != language) return false;
  // The length test comes first so that the index stays inside the name; "eng" fails because a
  // letter follows the prefix.
  return locale.size() == language.size() || locale[language.size()] == '_' || locale[language.size()] == '.' ||
         locale[language.size()] == '@';
}

std::optional<InterfaceLanguage> KnownLanguage(std::string_view locale) {
  if (NamesLanguage(locale, "en")) return InterfaceLanguage::English;
  if (NamesLanguage(locale, "ru")) return InterfaceLanguage::Russian;
  return std::nullopt;
}

std::string QtTranslated(const char* context, const char* text) {
  return QCoreApplication::translate(context, text).toStdString();
}

// QPointer clears itself when its translator is destroyed, also when the application, its parent,
// deletes it, so Remove does not meet a dangling pointer.
QPointer<QTranslator>& ProgramTexts() {
  static QPointer<QTranslator> translator;
  return translator;
}

QPointer<QTranslator>& QtTexts() {
  static QPointer<QTranslator> translator;
  return translator;
}

// The language the program's texts are in now.
InterfaceLanguage& TextsLanguage() {
  static InterfaceLanguage language = InterfaceLanguage::Russian;
  return language;
}

void Remove(QPointer<QTranslator>& translator) {
  if (!translator) return;
  QCoreApplication::removeTranslator(translator);
  delete translator;
}

}  // namespace

std::optional<InterfaceLanguage> LanguageNamed(const QString& name) {
  const QString lower = name.toLower();
  if (lower == QLatin1String("en")) return InterfaceLanguage::English;
  if (lower == QLatin1String("ru")) return InterfaceLanguage::Russian;
  return std::nullopt;
}

std::string ProcessEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

InterfaceLanguage LanguageOfLocale(const EnvironmentReader& env) {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // An empty value counts as unset, and the next name is tried.
    locale = env(name);
    if (!locale.empty()) break;
  }
  if (locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) {
    return InterfaceLanguage::Russian;
  }
  const std::string languages = env("LANGUAGE");
  // With LANG=de_DE.UTF-8 and LANGUAGE=de:en:ru, "de" is passed over and "en" decides. Empty
  // entries match nothing.
  for (size_t start = 0; start < languages.size();) {
    size_t end = languages.find(':', start);
    if (end == std::string::npos) end = languages.size();
    if (const auto known = KnownLanguage(std::string_view(languages).substr(start, end - start))) return *known;
    start = end + 1;
  }
  return KnownLanguage(locale).value_or(InterfaceLanguage::Russian);
}

bool UseInterfaceLanguage(InterfaceLanguage language) {
  Remove(ProgramTexts());
  Remove(QtTexts());
  // Reset before the early return, so that the state matches the removed translators even without
  // an application.
  TextsLanguage() = InterfaceLanguage::Russian;
  // Set for both languages: where no installed translator knows a text, translate returns it
  // unchanged.
  SetTextTranslator(&QtTranslated);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  bool ok = true;
  const QLocale locale(language == InterfaceLanguage::English ? QLocale::English : QLocale::Russian);
  if (language == InterfaceLanguage::English) {
    auto* program = new QTranslator(app);
    // The translator is recorded only once it is both loaded and installed; on failure it is
    // deleted and the pointer stays null, which leaves the texts' language Russian below.
    if (program->load(QStringLiteral(":/i18n/dravonel_en.qm")) && QCoreApplication::installTranslator(program)) {
      ProgramTexts() = program;
    } else {
      delete program;
      ok = false;
    }
  }
  // Qt speaks English by itself; its Russian texts come from Debian's translations.
  if (language == InterfaceLanguage::Russian) {
    auto* qt = new QTranslator(app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(qt)) {
      QtTexts() = qt;
    } else {
      delete qt;
      ok = false;
    }
  }
  // Without its translation the English texts stay Russian, and so do their numbers.
  TextsLanguage() = ProgramTexts() ? InterfaceLanguage::English : InterfaceLanguage::Russian;
  return ok;
}

QString DecimalText(double value, int decimals) {
  QLocale locale(TextsLanguage() == InterfaceLanguage::English ? QLocale::English : QLocale::Russian);
  // In English 1234.5 comes out as "1234.5", not "1,234.5".
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', decimals);
}

}  // namespace dravonel
