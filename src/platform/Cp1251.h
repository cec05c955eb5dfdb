#pragma once
// Windows-1251 (Cyrillic) <-> UTF-8.  The settings files keep their texts in
// this single-byte code page; everything in memory is UTF-8.

#include <string>
#include <string_view>

namespace dravonel {

// Every byte maps to one character.  Byte 0x98 has no character in the code
// page and becomes "?".
std::string Cp1251ToUtf8(std::string_view cp1251);

// One byte per character.  A character the code page cannot hold becomes "?",
// and so does each malformed UTF-8 sequence (bad lead byte, missing or stray
// continuation byte, overlong form, surrogate, value above U+10FFFF).
std::string Utf8ToCp1251(std::string_view utf8);

}  // namespace dravonel
