/*
 * Turns templates such as "{date}_{name}" into file names and checks both the results and the
 * refusals. ParseNameTemplate reads the text, and ExpandNameTemplate fills it from a NameFields
 * and keeps room for an extension of the given length. Both report trouble as a NameTemplateError:
 * a malformed template comes with the byte offset of the problem, an unusable finished name with
 * kNoPosition. Most tests are tables whose cases start from a fresh Sample() and change only the
 * fields they are about.
 */
#include "batch/NameTemplate.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <functional>

#include "support/TestSupport.h"

namespace dravonel {
namespace {

// The two times differ in every part, so the output shows which one was used. Month, day and
// number have one digit, which makes padding visible.
NameFields Sample() {
  NameFields f;
  f.name = "IMG_0042";
  f.number = 7;
  f.width = 800;
  f.height = 600;
  f.captureTime = CalendarTime{2024, 3, 9, 14, 5, 6};
  f.modificationTime = CalendarTime{2023, 12, 31, 23, 59, 58};
  f.camera = "Model X1";
  f.folder = "Holiday";
  return f;
}

// The default of 4 bytes is the length of an extension such as ".jpg"; it matters only for names
// near the length limit.
std::string Expand(std::string_view text, const NameFields& fields = Sample(), size_t extensionBytes = 4) {
  return ExpandNameTemplate(ParseNameTemplate(text), fields, extensionBytes);
}

// The message of the NameTemplateError `run` throws, and its position.
std::pair<std::string, size_t> ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const NameTemplateError& e) {
    return {e.what(), e.position()};
  }
  // Position 0 is also a real position, so it is the empty message that shows nothing was thrown.
  // The callers look for a piece of text in the message, and that fails on an empty one.
  return {"", 0};
}

TEST(NameTemplate, Fields) {
  using Change = std::function<void(NameFields&)>;
  const Change none = [](NameFields&) {};
  // The padding width includes the sign, so -5 with {n:04} gives "-005", and a number that is too
  // long is not cut. Doubled braces stand for one brace, so "{{{name}}}" reads as a brace, the
  // field and a brace. Day 069 for 9 March 2024 is 31 + 29 + 9. The colon in "%H:%M" is allowed in
  // the template but comes out as "_".
  struct Case {
    const char* text;
    Change change;
    const char* expected;
  } cases[] = {
      {"{date}_{name}_{n:03}", none, "2024-03-09_IMG_0042_007"},
      {"{n}", none, "7"},
      {"{n:01}", [](NameFields& f) { f.number = 1234; }, "1234"},
      {"{n:09}", none, "000000007"},
      {"{n:04}", [](NameFields& f) { f.number = -5; }, "-005"},
      {"{width}x{height}", none, "800x600"},
      {"{camera} in {folder}", none, "Model X1 in Holiday"},
      {"a{camera}b", [](NameFields& f) { f.camera.clear(); }, "ab"},
      {"{{{name}}}", none, "{IMG_0042}"},
      {"}}{{", none, "}{"},
      // Date formats: every conversion, a leap year's day of the year, literal text.
      {"{date:%Y%m%d_%H%M%S}", none, "20240309_140506"},
      {"{date:%y %b %j %%d}", none, "24 Mar 069 %d"},
      {"{date:%H:%M}", none, "14_05"},
      {"{date:%b}", [](NameFields& f) { f.captureTime->month = 12; }, "Dec"},
      {"{date:%Y}", [](NameFields& f) { f.captureTime->year = 987; }, "0987"},
      // Without a capture time, or with an impossible one, the modification time.
      {"{date}", [](NameFields& f) { f.captureTime.reset(); }, "2023-12-31"},
      {"{date:%j %H%M%S}", [](NameFields& f) { f.captureTime.reset(); }, "365 235958"},
      {"{date}", [](NameFields& f) { f.captureTime->month = 13; }, "2023-12-31"},
      {"{date}", [](NameFields& f) { f.captureTime->day = 30;
         // 30 February has a month and a day that are each in range, so the length of the month
         // has to be checked as well before the capture time is used.
         f.captureTime->month = 2; }, "2023-12-31"},
      // Whatever a file name cannot hold becomes "_", from the template or a field.
      {"a/b", none, "a_b"},
      {"../{name}", none, ".._IMG_0042"},
      {"{date:%Y/%m}", none, "2024_03"},
      {"{name}", [](NameFields& f) { f.name = "x/y\\z"; }, "x_y_z"},
      {"{camera}", [](NameFields& f) { f.camera = std::string("a\0b\nc\x1f" "d\x7f", 8); }, "a_b_c_d_"},
      {"{folder}", [](NameFields& f) { f.folder = "a:b*c?d\"e<f>g|h"; }, "a_b_c_d_e_f_g_h"},
      {"{name}", [](NameFields& f) { f.name = "Фото ü €\xF0\x9F\x93\xB7"; }, "Фото ü €\xF0\x9F\x93\xB7"},
      {"день_{n}", none, "день_7"},
  };
  for (const auto& c : cases) {
    NameFields fields = Sample();
    c.change(fields);
    EXPECT_EQ(Expand(c.text, fields), c.expected) << c.text;
  }
  // The length is given because a plain C string would end at the zero byte. That is also why this
  // case is not in the table, whose texts are C strings.
  EXPECT_EQ(Expand(std::string_view("a\0b", 3)), "a_b");
}

TEST(NameTemplate, LongNamesAreCutBeforeTheExtensionOnACharacterBoundary) {
  // Name and extension share 255 bytes, so an extension of 4 leaves 251. With 250 letters and a
  // two-byte "é" the name would need 252, so the whole character goes and 250 bytes remain. With
  // 249 letters it ends exactly at 251 and stays.
  struct Case {
    std::string name;
    size_t extensionBytes;
    size_t expectedBytes;
  } cases[] = {
      {std::string(300, 'a'), 4, 251},
      {std::string(300, 'a'), 0, 255},
      {std::string(251, 'a'), 4, 251},
      {std::string(252, 'a'), 4, 251},
      {std::string(250, 'a') + "é", 4, 250},  // "é" would end at byte 252
      {std::string(249, 'a') + "é", 4, 251},
      {std::string(248, 'a') + "\xF0\x9F\x93\xB7", 4, 248},
      {std::string(247, 'a') + "\xF0\x9F\x93\xB7", 4, 251},
  };
  for (const auto& c : cases) {
    const std::string out = Expand("{name}", [&] { auto f = Sample(); f.name = c.name; return f; }(), c.extensionBytes);
    EXPECT_EQ(out.size(), c.expectedBytes) << c.name.size() << "+" << c.extensionBytes;
    // The name must be the start of the original, so cutting may drop bytes only from the end.
    EXPECT_EQ(out, c.name.substr(0, out.size()));
  }
  // A long run of one multi-byte character keeps only whole characters.
  std::string euros;
  for (int i = 0; i < 100; ++i) euros += "€";
  // The euro sign takes 3 bytes and 251 / 3 is 83 whole characters, which makes 249 bytes.
  EXPECT_EQ(Expand("{camera}", [&] { auto f = Sample(); f.camera = euros; return f; }(), 4), euros.substr(0, 249));
  // Bytes that are no UTF-8 are cut where the limit falls.
  EXPECT_EQ(Expand("{name}", [] { auto f = Sample(); f.name = std::string(300, '\x80'); return f; }(), 4).size(), 251u);
}

TEST(NameTemplate, RefusesMalformedTemplatesNamingProblemAndPlace) {
  // The position counts bytes from 0, while the message counts characters from 1. In "фото_{x}"
  // the four letters take 8 bytes and "_" one more, so the brace is at byte 9 but is character 6.
  // Problems with a field point at its opening brace, and a bad date conversion points at its
  // percent sign: 9 in "{date:%Y-%q}".
  struct Case {
    const char* text;
    const char* problem;
    size_t position;
    const char* where;
  } cases[] = {
      {"{nome}", "unknown field \"{nome}\"", 0, "character 1"},
      {"{Name}", "unknown field", 0, "character 1"},
      {"{}", "empty field", 0, "character 1"},
      {"ab{name", "unclosed \"{\"", 2, "character 3"},
      {"{date:%Y{name}", "unclosed \"{\"", 0, "character 1"},
      {"a}b", "unpaired \"}\"", 1, "character 2"},
      {"{name}}", "unpaired \"}\"", 6, "character 7"},
      {"фото_{x}", "unknown field \"{x}\"", 9, "character 6"},
      {"{n:3}", "bad padding \"{n:3}\"", 0, "character 1"},
      {"{n:00}", "bad padding", 0, "character 1"},
      {"{n:010}", "bad padding", 0, "character 1"},
      {"{n:0x}", "bad padding", 0, "character 1"},
      {"_{n:}", "bad padding", 1, "character 2"},
      {"{name:x}", "field {name} takes no format", 0, "character 1"},
      {"{width:5}", "field {width} takes no format", 0, "character 1"},
      {"{date:%Y-%q}", "unsupported date conversion \"%q\"", 9, "character 10"},
      {"{date:%c}", "unsupported date conversion \"%c\"", 6, "character 7"},
      {"{date:%Ex}", "unsupported date conversion \"%E\"", 6, "character 7"},
      {"{date:%ж}", "unsupported date conversion \"%ж\"", 6, "character 7"},
      {"{date:%Y%}", "\"%\" without a conversion", 8, "character 9"},
      {"{date:}", "empty date format", 6, "character 7"},
  };
  for (const auto& c : cases) {
    const auto [message, position] = ErrorOf([&] { ParseNameTemplate(c.text); });
    EXPECT_NE(message.find(c.problem), std::string::npos) << c.text << ": " << message;
    EXPECT_NE(message.find(c.where), std::string::npos) << c.text << ": " << message;
    EXPECT_EQ(position, c.position) << c.text;
    // The pre-run check refuses the same way.
    EXPECT_EQ(ErrorOf([&] { CheckNameTemplate(c.text, 4); }).first, message) << c.text;
  }
}

TEST(NameTemplate, RefusesNamesThatAreNoFileInTheDestination) {
  using Change = std::function<void(NameFields&)>;
  const Change none = [](NameFields&) {};
  // What counts is the finished name, not the template: ".{camera}" is well formed, but a camera
  // called "." turns it into "..". The date case fails because the capture time is missing and
  // month 0 rules out the modification time too.
  struct Case {
    const char* text;
    Change change;
    size_t extensionBytes;
    const char* problem;
  } cases[] = {
      {"", none, 4, "empty"},
      {"{camera}", [](NameFields& f) { f.camera.clear(); }, 4, "empty"},
      {"..", none, 4, "leaves the destination"},
      {".{camera}", [](NameFields& f) { f.camera = "."; }, 4, "leaves the destination"},
      {"{name}", [](NameFields& f) { f.name = ".."; }, 4, "leaves the destination"},
      {".", none, 4, "destination folder itself"},
      {"{date}", [](NameFields& f) { f.captureTime.reset();
         f.modificationTime.month = 0; }, 4, "date"},
      {"{name}", none, 255, "no room"},
  };
  for (const auto& c : cases) {
    NameFields fields = Sample();
    c.change(fields);
    const auto [message, position] = ErrorOf([&] { Expand(c.text, fields, c.extensionBytes); });
    EXPECT_NE(message.find(c.problem), std::string::npos) << c.text << ": " << message;
    // The fault lies in the finished name and not at a place in the template, so there is no
    // position to give.
    EXPECT_EQ(position, NameTemplateError::kNoPosition) << c.text;
  }
  // Only one or two dots on their own are special to the file system; three are an ordinary name.
  EXPECT_EQ(Expand("...{camera}", [] { auto f = Sample(); f.camera.clear(); return f; }()), "...");
  // 255 - 254 leaves a single byte, the smallest room that still gives a name; with 255 in the
  // table above there is none.
  EXPECT_EQ(Expand("{name}", Sample(), 254), "I");
}

// Before the run no file's fields are known, so only what fails for every file may be refused.
// "{camera}" passes although a photo without a camera is refused later, and "{{}}/.." passes
// because its slash becomes "_".
TEST(NameTemplate, CheckBeforeTheRun) {
  // Templates no file can make a name of are refused before the run...
  for (const char* text : {"", "..", "."}) EXPECT_THROW(CheckNameTemplate(text, 4), NameTemplateError) << text;
  EXPECT_THROW(CheckNameTemplate("{name}", 300), NameTemplateError);
  // ...those that some file can are let through, parsed.
  for (const char* text : {"{date}_{name}_{n:03}", "{camera}", "{folder}{width}", "x", "{{}}/.."}) {
    EXPECT_EQ(CheckNameTemplate(text, 4), ParseNameTemplate(text)) << text;
  }
}

TEST(NameTemplate, WhatTheNameWaitsFor) {
  // Width and height are known only once the output size is, and date and camera need the photo's
  // data. Doubled braces are literal text, so "{{width}}{{date}}" waits for neither.
  struct Case {
    const char* text;
    bool outputSize;
    bool photoData;
  } cases[] = {
      {"{name}_{n:02}_{folder}", false, false}, {"{width}", true, false}, {"{height}", true, false},
      {"{date}", false, true},  {"{date:%H}", false, true}, {"{camera}", false, true},
      {"{{width}}{{date}}", false, false},      {"{camera}-{width}", true, true},
  };
  for (const auto& c : cases) {
    const NameTemplate t = ParseNameTemplate(c.text);
    EXPECT_EQ(TemplateUsesOutputSize(t), c.outputSize) << c.text;
    EXPECT_EQ(TemplateUsesPhotoData(t), c.photoData) << c.text;
  }
}

TEST(NameTemplate, FieldsOfASourcePath) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "Holiday 2024");
  const std::string dotted = (dir / "Holiday 2024" / "IMG.0042.jpg").string();
  const std::string hidden = (dir / "Holiday 2024" / ".hidden").string();
  test::WriteFileBytes(dotted, {1});
  test::WriteFileBytes(hidden, {1});
  // A fixed time, compared below through LocalCalendarTime, so the test gives the same answer in
  // any time zone.
  const std::time_t when = 1700000000;
  const utimbuf times{when, when};
  ASSERT_EQ(utime(dotted.c_str(), &times), 0);

  const NameFields fields = SourceNameFields(dotted);
  // Only the last dot starts the extension. The leading dot of ".hidden" does not, or the name
  // would be empty.
  EXPECT_EQ(fields.name, "IMG.0042");
  EXPECT_EQ(fields.folder, "Holiday 2024");
  EXPECT_EQ(fields.modificationTime, LocalCalendarTime(when));
  EXPECT_EQ(SourceNameFields(hidden).name, ".hidden");
  // The "." part of the path is passed over when looking for the folder. No file a.jpg was created
  // here, so the fields must also come back for a path without a file.
  EXPECT_EQ(SourceNameFields((dir / "Holiday 2024" / "." / "a.jpg").string()).folder, "Holiday 2024");
}

}  // namespace
}  // namespace dravonel
