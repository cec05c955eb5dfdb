#pragma once
// Output names made from a template such as "{date}_{name}_{n:03}": literal
// text and the fields of one source file, made into a plain file name that
// every common file system accepts.
//
// Fields: {name} {n} {n:0W} {width} {height} {date} {date:FORMAT} {camera}
// {folder}; "{{" and "}}" stand for braces.  FORMAT is literal text with the
// conversions %Y %y %m %d %H %M %S %b %j and %%, always in English.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CalendarTime.h"

namespace dravonel {

// A template that cannot be used, or a file name it cannot give; what() says
// why in English, with the place in the template where there is one.
class NameTemplateError : public std::runtime_error {
 public:
  static constexpr size_t kNoPosition = static_cast<size_t>(-1);
  explicit NameTemplateError(const std::string& what, size_t position = kNoPosition)
      : std::runtime_error(what), position_(position) {}
  // The byte offset in the template of the part at fault, or kNoPosition
  // when the template is fine but the name it gives is not.
  size_t position() const { return position_; }

 private:
  size_t position_;
};

enum class NameField { Text, Name, Number, Width, Height, Date, Camera, Folder };

struct NamePart {
  NameField field = NameField::Text;
  // Text: the literal text, braces undoubled.  Date: its checked format.
  std::string text;
  // Number: the width it is padded to with zeros, 0 for none.
  int padding = 0;
  bool operator==(const NamePart&) const = default;
};

struct NameTemplate {
  std::vector<NamePart> parts;
  bool operator==(const NameTemplate&) const = default;
};

// What one source file gives the fields.
struct NameFields {
  std::string name;    // the source's file name without its extension
  int64_t number = 1;  // its place in the list, counted from the start number
  int width = 0;       // of the output picture
  int height = 0;
  std::optional<CalendarTime> captureTime;  // from the photo's EXIF
  CalendarTime modificationTime;            // the source's, local; the date without a capture time
  std::string camera;                       // EXIF model, or empty
  std::string folder;                       // the name of the source's folder
};

// The longest file name, in bytes, the common file systems take.
inline constexpr size_t kMaxFileNameBytes = 255;

// Parses the text after "template:".  Throws NameTemplateError for an unknown
// field, an unclosed or unpaired brace, a padding other than 0 and one digit
// 1..9, or a date conversion outside the list above.
NameTemplate ParseNameTemplate(std::string_view text);

// The file name, without extension, the template gives for one file.  Bytes
// no file name may hold (controls, / \ : * ? " < > |) become "_", wherever
// they come from; a name longer than kMaxFileNameBytes - extensionBytes is
// cut there, never inside a UTF-8 character.  Throws NameTemplateError when
// the name is empty, "." or "..", or when no room is left beside the extension.
std::string ExpandNameTemplate(const NameTemplate& nameTemplate, const NameFields& fields, size_t extensionBytes);

// True when the name needs the output picture's size, known only once it is resized.
bool TemplateUsesOutputSize(const NameTemplate& nameTemplate);
// True when the name needs the photo's EXIF (capture date or camera).
bool TemplateUsesPhotoData(const NameTemplate& nameTemplate);

// The check before a run: parses the template and expands it for a sample
// file with every field filled, so that a template that can never give a
// usable name is refused before anything is read.  Throws NameTemplateError.
NameTemplate CheckNameTemplate(std::string_view text, size_t extensionBytes);

// The fields a source path gives by itself: name (its file name without the
// last extension; a leading dot is no extension), folder and modification time.
NameFields SourceNameFields(const std::string& sourcePath);

}  // namespace dravonel
