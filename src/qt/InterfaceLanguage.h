#pragma once
// The language the two programs speak.  Russian is the language the texts are
// written in and the default; English comes from the compiled-in translation.

#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace dravonel {

enum class InterfaceLanguage { Russian, English };

// The language a --lang value names: "ru" or "en" (any case); nothing for another.
std::optional<InterfaceLanguage> LanguageNamed(const QString& name);

// Reads one environment variable; empty when it is unset.
using EnvironmentReader = std::function<std::string(const char* name)>;
std::string ProcessEnvironment(const char* name);

// The language the locale asks for, the way the C library and gettext choose
// the language of messages: the first set of LC_ALL, LC_MESSAGES and LANG is
// the locale; in the "C"/"POSIX" locale the texts stay Russian; otherwise the
// first English or Russian entry of LANGUAGE, if any, decides, and then the
// locale's own language.  English for "en" and "en_*"; Russian for the rest.
InterfaceLanguage LanguageOfLocale(const EnvironmentReader& env = ProcessEnvironment);

// Installs the program's texts and Qt's own texts (standard buttons, file
// dialogs) for `language` into the running application, replacing what an
// earlier call installed, and lets the core's texts be translated with them.
// Needs a QCoreApplication.  False when a translation could not be loaded; the
// texts then stay Russian.
bool UseInterfaceLanguage(InterfaceLanguage language);

// `value` with `decimals` places and the decimal mark of the language the texts
// are in (Russian until UseInterfaceLanguage has installed English): "3,2" or
// "3.2", never grouped.
QString DecimalText(double value, int decimals);

}  // namespace dravonel
