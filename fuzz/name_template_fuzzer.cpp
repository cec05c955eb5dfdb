// Feeds arbitrary text to the name template parser and every template it
// accepts to the expansion, with fields taken from the same bytes (names with
// slashes, controls and broken UTF-8, impossible dates).  A refusal must be a
// NameTemplateError pointing inside the template; a name must be a plain,
// portable file name that fits beside its extension, and must not change with
// a field the template says it does not use.
//
// Input: the template, then optionally a 0xFF byte and the field text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "batch/NameTemplate.h"

namespace {

using namespace dravonel;

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "name template invariant broken: %s\n", what);
  std::abort();
}

// The name, or "" for a refusal (never a name itself).
std::string TryExpand(const NameTemplate& t, const NameFields& fields, size_t extensionBytes) {
  try {
    return ExpandNameTemplate(t, fields, extensionBytes);
  } catch (const NameTemplateError& e) {
    if (e.position() != NameTemplateError::kNoPosition) Broken("an expansion refusal points into the template");
    return {};
  }
}

void CheckName(const std::string& name, size_t extensionBytes) {
  if (name.empty()) return;
  if (name.size() > kMaxFileNameBytes - extensionBytes) Broken("name longer than its room");
  if (name == "." || name == "..") Broken("name leaves the destination");
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
      Broken("a byte no file name may hold");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\xFF');
  const std::string_view text = input.substr(0, split);
  const std::string_view extra = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  NameTemplate t;
  try {
    t = ParseNameTemplate(text);
  } catch (const NameTemplateError& e) {
    if (e.position() >= text.size()) Broken("a parse error points past the template");
    if (std::string_view(e.what()).empty()) Broken("a parse error without a message");
    try {
      CheckNameTemplate(text, 4);
      Broken("the pre-run check let a malformed template through");
    } catch (const NameTemplateError&) {
    }
    return 0;
  }

  const auto byteAt = [&](size_t i) -> int { return i < extra.size() ? static_cast<unsigned char>(extra[i]) : 0; };
  NameFields fields;
  fields.name = std::string(extra);
  fields.camera = std::string(extra.substr(std::min<size_t>(1, extra.size())));
  fields.folder = std::string(extra.substr(std::min<size_t>(2, extra.size())));
  fields.number = static_cast<int64_t>((static_cast<uint64_t>(byteAt(0)) << 56) | (static_cast<uint64_t>(byteAt(1)) << 8) |
                                       static_cast<uint64_t>(byteAt(2)));
  fields.width = byteAt(3) * 97;
  fields.height = byteAt(4) * 89;
  if (byteAt(5) & 1) fields.captureTime = CalendarTime{byteAt(6) * 40, byteAt(7) % 14, byteAt(8) % 33, 23, 59, 59};
  fields.modificationTime = CalendarTime{1 + byteAt(9) * 39, 1 + byteAt(10) % 13, 1 + byteAt(11) % 31, 0, 0, 0};
  const size_t extensionBytes = byteAt(12) % 8 == 7 ? kMaxFileNameBytes + static_cast<size_t>(byteAt(13))
                                                   : static_cast<size_t>(byteAt(12) % 8);

  const std::string name = TryExpand(t, fields, extensionBytes);
  CheckName(name, extensionBytes);

  NameFields other = fields;
  other.width += 1;
  other.height += 2;
  if (!TemplateUsesOutputSize(t) && TryExpand(t, other, extensionBytes) != name) Broken("output size changed the name");
  other = fields;
  other.camera += "x";
  other.captureTime = other.captureTime ? std::nullopt : std::optional(CalendarTime{2001, 2, 3, 4, 5, 6});
  if (!TemplateUsesPhotoData(t) && TryExpand(t, other, extensionBytes) != name) Broken("photo data changed the name");

  try {
    if (CheckNameTemplate(text, 4) != t) Broken("the pre-run check parsed differently");
  } catch (const NameTemplateError& e) {
    if (e.position() != NameTemplateError::kNoPosition) Broken("the pre-run check refused what parsed");
  }
  return 0;
}
