/*
 * Turns template text into a list of parts, and those parts with one file's values into a file
 * name. ParseNameTemplate checks the syntax, date formats included, so that expansion can take
 * conversions and paddings as given. ExpandNameTemplate joins the values, replaces bytes, cuts to
 * length and refuses unusable results, in that order. CheckNameTemplate runs both on sample
 * values, while SourceNameFields fills in what a path can tell by itself.
 */
#include "batch/NameTemplate.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <initializer_list>

namespace dravonel {
namespace {

constexpr std::string_view kDefaultDateFormat = "%Y-%m-%d";
// The characters allowed after a percent sign. Each letter here needs its own case in AppendDate,
// whose default branch would write the bare letter instead.
constexpr std::string_view kDateConversions = "YymdHMSbj%";
// Besides controls: what Windows and the other systems' shares refuse.
constexpr std::string_view kUnportable = "/\\:*?\"<>|";

// In UTF-8 the bytes after a character's first have the form 10xxxxxx, so the top two bits tell
// them apart.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// "at character N", counting UTF-8 characters from 1, for people who never
// count bytes.
std::string Where(std::string_view text, size_t at) {
  // Only bytes that start a character are counted: in "éé{" the brace is at byte offset 4 and is
  // reported as character 3.
  const size_t characters =
      static_cast<size_t>(std::count_if(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at),
                                        [](char c) { return !IsContinuationByte(c); }));
  return "at character " + std::to_string(characters + 1);
}

// The message gives the place in characters for people, while the exception carries the byte
// offset for code.
[[noreturn]] void Refuse(std::string_view text, size_t at, const std::string& problem, const std::string& hint = {}) {
  throw NameTemplateError(problem + " " + Where(text, at) + " of the name template" + (hint.empty() ? "" : "; " + hint),
                          at);
}

void CheckDateFormat(std::string_view text, size_t formatAt, std::string_view format) {
  if (format.empty()) Refuse(text, formatAt, "empty date format", "leave out the \":\" for the default %Y-%m-%d");
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 == format.size()) Refuse(text, formatAt + i, "\"%\" without a conversion", "write %% for a percent sign");
    // Stepping onto the conversion here keeps the second "%" of "%%" from being read as the start
    // of another one.
    const char conversion = format[++i];
    if (kDateConversions.find(conversion) == std::string_view::npos) {
      // Show the whole character after "%", even when it is not ASCII.
      size_t end = i + 1;
      while (end < format.size() && IsContinuationByte(format[end])) ++end;
      Refuse(text, formatAt + i - 1, "unsupported date conversion \"%" + std::string(format.substr(i, end - i)) + "\"",
             "use %Y %y %m %d %H %M %S %b %j or %%");
    }
  }
}

// The field between the braces at text[at] and text[at + 1 + content.size()].
NamePart ParseField(std::string_view text, size_t at, std::string_view content) {
  // The first colon ends the key, so a format may hold more of them, as in {date:%H:%M};
  // ExpandNameTemplate later turns those into "_".
  const size_t colon = content.find(':');
  const std::string_view key = content.substr(0, colon);
  const bool hasFormat = colon != std::string_view::npos;
  const std::string_view format = hasFormat ? content.substr(colon + 1) : std::string_view();
  const std::string shown = "\"{" + std::string(content) + "}\"";

  struct Plain {
    std::string_view key;
    NameField field;
  };
  static constexpr Plain kPlain[] = {{"name", NameField::Name},     {"width", NameField::Width},
                                     {"height", NameField::Height}, {"camera", NameField::Camera},
                                     {"folder", NameField::Folder}};
  for (const Plain& plain : kPlain) {
    if (key != plain.key) continue;
    if (hasFormat) Refuse(text, at, "field {" + std::string(key) + "} takes no format, but " + shown + " has one");
    return NamePart{plain.field, {}, 0};
  }
  if (key == "n") {
    if (!hasFormat) return NamePart{NameField::Number, {}, 0};
    // The format must be exactly a zero and one digit, so {n:3}, {n:00} and {n:010} are all
    // refused.
    if (format.size() != 2 || format[0] != '0' || format[1] < '1' || format[1] > '9') {
      Refuse(text, at, "bad padding " + shown, "write {n:0W} with a width W of 1 to 9, as in {n:03}");
    }
    return NamePart{NameField::Number, {}, format[1] - '0'};
  }
  if (key == "date") {
    if (!hasFormat) return NamePart{NameField::Date, std::string(kDefaultDateFormat), 0};
    // Errors need offsets in the whole template, so this skips the brace, the key and the colon:
    // for "{date:%Q}" at 0, colon is 4 and the format starts at 6.
    CheckDateFormat(text, at + 1 + colon + 1, format);
    return NamePart{NameField::Date, std::string(format), 0};
  }
  if (content.empty()) Refuse(text, at, "empty field \"{}\"", "write {{}} for braces");
  Refuse(text, at, "unknown field " + shown,
         "the fields are {name}, {n}, {width}, {height}, {date}, {camera} and {folder}; write {{ and }} for braces");
}

// `value` in decimal, padded with zeros to `width` characters, its sign
// included, as printf's %0*d does.
void AppendNumber(std::string& out, int64_t value, int width) {
  // An int64_t takes at most 19 digits and a sign, so to_chars cannot run out of room.
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  std::string_view number(digits, static_cast<size_t>(end - digits));
  // The sign goes out before the zeros and uses up one place of the width: -5 at width 3 becomes
  // "-05".
  if (!number.empty() && number.front() == '-') {
    out += '-';
    number.remove_prefix(1);
    --width;
  }
  // The width is a minimum: 1234 at width 3 is written whole.
  if (width > static_cast<int>(number.size())) out.append(static_cast<size_t>(width) - number.size(), '0');
  out += number;
}

void AppendDate(std::string& out, const CalendarTime& time, std::string_view format) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    switch (format[++i]) {
      case 'Y': AppendNumber(out, time.year, 4); break;
      case 'y': AppendNumber(out, time.year % 100, 2); break;
      case 'm': AppendNumber(out, time.month, 2); break;
      case 'd': AppendNumber(out, time.day, 2); break;
      case 'H': AppendNumber(out, time.hour, 2); break;
      case 'M': AppendNumber(out, time.minute, 2); break;
      case 'S': AppendNumber(out, time.second, 2); break;
      case 'j': AppendNumber(out, DayOfYear(time), 3); break;
      // The index needs a month from 1 to 12; DateOf hands over only dates that
      // IsValidCalendarTime has accepted.
      case 'b': out += kMonths[time.month - 1]; break;
      default: out += format[i]; break;  // "%%"; the parser let nothing else through
    }
  }
}

// Prefers a valid capture time and falls back on the modification time. It runs only when a Date
// part is expanded, so a file without a usable date fails only for templates that ask for one. The
// reference points into `fields`.
const CalendarTime& DateOf(const NameFields& fields) {
  if (fields.captureTime && IsValidCalendarTime(*fields.captureTime)) return *fields.captureTime;
  if (!IsValidCalendarTime(fields.modificationTime)) {
    throw NameTemplateError("the file has neither a capture date nor a usable modification date for {date}");
  }
  return fields.modificationTime;
}

bool Uses(const NameTemplate& nameTemplate, std::initializer_list<NameField> fields) {
  return std::any_of(nameTemplate.parts.begin(), nameTemplate.parts.end(), [&](const NamePart& part) {
    return std::find(fields.begin(), fields.end(), part.field) != fields.end();
  });
}

}  // namespace

NameTemplate ParseNameTemplate(std::string_view text) {
  NameTemplate result;
  std::string literal;
  // Ends the current run of literal text. Empty runs add no part, so "{n}{n}" gives two parts;
  // clear() puts the moved-from string back into a known state.
  const auto endLiteral = [&] {
    if (!literal.empty()) result.parts.push_back(NamePart{NameField::Text, std::move(literal), 0});
    literal.clear();
  };
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const bool doubled = i + 1 < text.size() && text[i + 1] == c;
    // Doubled braces are tried first and taken from the left: in "{{{n}}}" the first two give "{",
    // then {n} is a field, and the last two give "}".
    if ((c == '{' || c == '}') && doubled) {
      literal += c;
      i += 2;
    } else if (c == '{') {
      // The search stops at a brace of either kind, so "{na{me}" is refused at its first brace
      // instead of giving a key with a brace in it.
      const size_t close = text.find_first_of("{}", i + 1);
      if (close == std::string_view::npos || text[close] == '{') {
        Refuse(text, i, "unclosed \"{\"", "write {{ for a brace");
      }
      // The text gathered so far must be stored before the field to keep the parts in template
      // order.
      endLiteral();
      result.parts.push_back(ParseField(text, i, text.substr(i + 1, close - i - 1)));
      i = close + 1;
    } else if (c == '}') {
      Refuse(text, i, "unpaired \"}\"", "write }} for a brace");
    } else {
      literal += c;
      ++i;
    }
  }
  endLiteral();
  return result;
}

std::string ExpandNameTemplate(const NameTemplate& nameTemplate, const NameFields& fields, size_t extensionBytes) {
  // Past this check at least one byte is left for the name, and the unsigned subtraction for
  // `room` cannot wrap.
  if (extensionBytes >= kMaxFileNameBytes) {
    throw NameTemplateError("an extension of " + std::to_string(extensionBytes) + " bytes leaves no room for a name");
  }
  std::string out;
  for (const NamePart& part : nameTemplate.parts) {
    switch (part.field) {
      case NameField::Text: out += part.text; break;
      case NameField::Name: out += fields.name; break;
      case NameField::Number: AppendNumber(out, fields.number, part.padding); break;
      case NameField::Width: AppendNumber(out, fields.width, 0); break;
      case NameField::Height: AppendNumber(out, fields.height, 0); break;
      case NameField::Date: AppendDate(out, DateOf(fields), part.text); break;
      case NameField::Camera: out += fields.camera; break;
      case NameField::Folder: out += fields.folder; break;
    }
  }

  // Replacing after joining covers field values as well as literal text: a camera called "A/B"
  // gives "A_B". One byte replaces one byte, so the length stays the same.
  for (char& c : out) {
    // As unsigned values, the bytes of non-ASCII characters are 0x80 or more and are not mistaken
    // for controls where char is signed.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || kUnportable.find(c) != std::string_view::npos) c = '_';
  }

  // With ".jpeg" the room is 250 bytes. If out[250] is the last byte of a three-byte character,
  // the cut moves back to 248, where that character starts.
  const size_t room = kMaxFileNameBytes - extensionBytes;
  if (out.size() > room) {
    // Step back over the continuation bytes of the character the limit splits;
    // more than three of them are no UTF-8, and any byte boundary will do there.
    size_t cut = room;
    for (int k = 0; k < 3 && cut > 0 && IsContinuationByte(out[cut]); ++k) --cut;
    if (IsContinuationByte(out[cut])) cut = room;
    out.resize(cut);
  }

  // These tests look at the finished text, since a valid template can still give nothing, as
  // "{camera}" does for a photo without a camera model.
  if (out.empty()) throw NameTemplateError("the name template gives an empty file name");
  if (out == ".") throw NameTemplateError("the name template gives the file name \".\", which is the destination folder itself");
  if (out == "..") throw NameTemplateError("the name template gives the file name \"..\", which leaves the destination folder");
  return out;
}

bool TemplateUsesOutputSize(const NameTemplate& nameTemplate) {
  return Uses(nameTemplate, {NameField::Width, NameField::Height});
}

bool TemplateUsesPhotoData(const NameTemplate& nameTemplate) {
  return Uses(nameTemplate, {NameField::Date, NameField::Camera});
}

NameTemplate CheckNameTemplate(std::string_view text, size_t extensionBytes) {
  NameTemplate nameTemplate = ParseNameTemplate(text);
  NameFields sample;
  sample.name = "photo";
  sample.number = 1;
  sample.width = 640;
  sample.height = 480;
  sample.captureTime = CalendarTime{2024, 5, 6, 7, 8, 9};
  sample.modificationTime = CalendarTime{2024, 5, 7, 10, 11, 12};
  sample.camera = "Camera";
  sample.folder = "photos";
  // The name itself is dropped; only the exceptions matter here.
  ExpandNameTemplate(nameTemplate, sample, extensionBytes);
  return nameTemplate;
}

NameFields SourceNameFields(const std::string& sourcePath) {
  namespace fs = std::filesystem;
  const fs::path path(sourcePath);
  NameFields fields;
  fields.name = path.stem().string();
  std::error_code error;
  fs::path folder = path.parent_path();
  // A path such as "photo.jpg" or "./photo.jpg" does not name its folder, so the absolute path is
  // worked out and tidied first. If that fails, the error code keeps it from throwing and the
  // folder name comes out empty.
  if (folder.empty() || folder.filename() == "." || folder.filename() == "..") {
    folder = fs::absolute(path, error).lexically_normal().parent_path();
  }
  fields.folder = folder.filename().string();
  // A time that cannot be read is no error here; the default value is left for DateOf to judge if
  // the template uses {date}.
  fields.modificationTime = FileModificationTime(sourcePath).value_or(CalendarTime{});
  return fields;
}

}  // namespace dravonel
