#pragma once
// The texts the user reads are written in Russian where they are used.  The
// core keeps them so; a front end with translations shows them translated.
//
// DRAVONEL_TRANSLATABLE(context, text) marks such a text for the translation
// tools (which take it for QT_TRANSLATE_NOOP) and leaves it as it is.

#include <string>
#include <string_view>

#define DRAVONEL_TRANSLATABLE(context, text) text

namespace dravonel {

// Given a marked text and its context, the text to show.
using TextTranslator = std::string (*)(const char* context, const char* text);

// Installed by a front end once, before any run; nullptr removes it.
void SetTextTranslator(TextTranslator translator);

// The marked text as the installed translator gives it; the text itself without one.
std::string Translated(const char* context, const char* text);

// `pattern` with every "%1" replaced by `argument`; the argument is not scanned
// again, so a file name holding "%1" stays as it is.
std::string WithArgument(std::string_view pattern, std::string_view argument);

}  // namespace dravonel
