#include "batch/OutputNaming.h"

#include <limits>

namespace dravonel {

std::string ChangeExtension(const std::string& name, const std::string& extension) {
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == '/') break;  // a dot in a folder part is not an extension
    if (name[i] == '.') return name.substr(0, i) + extension;
  }
  return name + extension;
}

std::string FormatExtension(OutputFormat format) {
  switch (format) {
    case OutputFormat::Bmp: return ".bmp";
    case OutputFormat::Jpg: return ".jpg";
    case OutputFormat::Gif: return ".gif";
    case OutputFormat::Tga: return ".tga";
    case OutputFormat::Tif: return ".tif";
    case OutputFormat::Png: return ".png";
    case OutputFormat::Pcx: return ".pcx";
    case OutputFormat::Ico: return ".ico";
    case OutputFormat::Wmf: return ".wmf";
  }
  return ".jpg";
}

std::string OutputExtension(OutputTarget target) {
  switch (target) {
    case OutputTarget::Webp:
    case OutputTarget::WebpLossless: return ".webp";
    case OutputTarget::Avif: return ".avif";
    default: break;
  }
  return FormatExtension(WindowFormatOf(target).value_or(OutputFormat::Jpg));
}

std::string OutputFileName(const JobSettings& s, const std::string& sourceName, int32_t sequenceNumber,
                           const std::string& extension) {
  switch (s.Naming) {
    case NamingMode::AddThumbSuffix: return ChangeExtension(sourceName, "_thumb" + extension);
    case NamingMode::AddWord: return ChangeExtension(sourceName, "_" + s.NewWord + extension);
    case NamingMode::KeepName: return ChangeExtension(sourceName, extension);
    case NamingMode::NumberAuto:
    case NamingMode::NumberFrom: return ChangeExtension(std::to_string(sequenceNumber), extension);
    case NamingMode::FixedNameNumbered:
      // Appending after the number keeps "holi.day" from losing the number and
      // every file landing on the same name.
      return s.FixedName + "_" + std::to_string(sequenceNumber) + extension;
  }
  return ChangeExtension(sourceName, "_thumb" + extension);
}

bool IsSafeNameText(const std::string& text) {
  return text.find('/') == std::string::npos && text.find('\0') == std::string::npos;
}

bool IsSafeOutputName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && IsSafeNameText(name);
}

bool ParseWholeNumber(const std::string& text, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace dravonel
