/*
 * Keeps one process-wide translator pointer that Translated consults on each call, falling back to
 * the source text, and fills in %1 placeholders.
 */
#include "platform/Translatable.h"

#include <atomic>

namespace dravonel {

namespace {
// Read by worker threads that compose messages; set before they start.
std::atomic<TextTranslator> g_translator{nullptr};
}  // namespace

void SetTextTranslator(TextTranslator translator) { g_translator.store(translator); }

std::string Translated(const char* context, const char* text) {
  const TextTranslator translator = g_translator.load();
  return translator ? translator(context, text) : std::string(text);
}

std::string WithArgument(std::string_view pattern, std::string_view argument) {
  std::string out;
  out.reserve(pattern.size() + argument.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Stepping over both characters keeps the scan on the pattern; a lone % or one at the end is
    // copied as it stands.
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '1') {
      out += argument;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace dravonel
