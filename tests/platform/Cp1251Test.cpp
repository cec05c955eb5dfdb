#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace dravonel {
namespace {

std::string AllBytesBut0x98() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != 0x98) bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

TEST(Cp1251, EveryAssignedByteSurvivesTheRoundTripAndTheUnassignedOneIsAQuestionMark) {
  const std::string bytes = AllBytesBut0x98();
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(bytes)), bytes);
  EXPECT_EQ(Cp1251ToUtf8("\x98"), "?");
}

TEST(Cp1251, TableAgreesWithPythonsCodec) {
  DRAVONEL_REQUIRE_COMMAND("python3");
  const std::string reference = test::CommandOutput(
      "python3 -c \"import sys; sys.stdout.buffer.write(bytes(b for b in range(256) if b != 0x98)"
      ".decode('cp1251').encode('utf-8'))\"");
  ASSERT_FALSE(reference.empty());
  EXPECT_EQ(Cp1251ToUtf8(AllBytesBut0x98()), reference);
}

TEST(Cp1251, KnownCharacters) {
  EXPECT_EQ(Utf8ToCp1251("Тест"), "\xD2\xE5\xF1\xF2");
  EXPECT_EQ(Utf8ToCp1251("Ёё№€"), "\xA8\xB8\xB9\x88");
  EXPECT_EQ(Cp1251ToUtf8("D:\\\xD4\xEE\xF2\xEE"), "D:\\Фото");
  EXPECT_EQ(Cp1251ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Cp1251, CharactersItCannotHoldAndMalformedUtf8BecomeQuestionMarks) {
  const struct {
    std::string utf8;
    std::string expected;
  } cases[] = {
      {"é", "?"},                        // Latin-1 letter outside the code page
      {"日本", "??"},                    // three-byte characters
      {"a\xF0\x9F\x98\x80z", "a?z"},     // four-byte character
      {"\x80", "?"},                     // stray continuation byte
      {"\xC3", "?"},                     // cut short at the end
      {"\xC3" "A", "?A"},                // cut short by an ASCII byte, which survives
      {"\xE2\x82x", "?x"},               // three-byte sequence cut short
      {"\xC0\xAF", "??"},                // overlong two-byte form
      {"\xE0\x80\xAF", "?"},             // overlong three-byte form
      {"\xED\xA0\x80", "?"},             // surrogate
      {"\xF4\x90\x80\x80", "?"},         // above U+10FFFF
      {"\xFF\xFE", "??"},                // bytes that never start a sequence
      {"\xD0\xA2\xD0", "\xD2?"},         // a good letter, then a cut-short one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp1251(c.utf8), c.expected) << "input bytes: " << c.utf8.size();
  }
}

}  // namespace
}  // namespace dravonel
