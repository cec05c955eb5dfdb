#pragma once
// Shared helpers of the test programs: files, scratch folders, the optional
// public test suites, and reference tools run as separate processes.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/DecodeLimits.h"
#include "platform/ImageError.h"

namespace dravonel::test {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFileBytes(const fs::path& path);
void WriteFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes);

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// The public suites folder, or an empty path when it is absent.
fs::path TestDataDir();
// Small files kept in tests/fixtures for the faults they show.
fs::path FixturesDir();
// The source tree (its fuzz corpora, translations and scripts).
fs::path SourceDir();

// Skips the current test when the public suite folder (or one of its subfolders) is absent.
#define DRAVONEL_REQUIRE_TESTDATA(sub)                                          \
  do {                                                                          \
    if (::dravonel::test::TestDataDir().empty() ||                              \
        !std::filesystem::exists(::dravonel::test::TestDataDir() / (sub)))      \
      GTEST_SKIP() << "public test suites absent: " << (sub);                   \
  } while (0)

bool HaveCommand(const std::string& name);
#define DRAVONEL_REQUIRE_COMMAND(name)                                          \
  do {                                                                          \
    if (!::dravonel::test::HaveCommand(name)) GTEST_SKIP() << "tool missing: " << (name); \
  } while (0)

// Runs a shell command; returns its exit status.  Output goes to the test log.
int RunCommand(const std::string& command);
// Runs a shell command and returns its standard output.
std::string CommandOutput(const std::string& command, int* status = nullptr);
// Quotes a string for the shell.
std::string ShellQuote(const std::string& s);

// Reads a binary PPM (P6) or PGM (P5) of depth 255 into a 24-bit bitmap.
Bitmap ReadPnm(const fs::path& path);
// Writes a 24-bit copy of the bitmap as binary PPM.
void WritePpm(const Bitmap& bitmap, const fs::path& path);
// Decodes any file with ImageMagick into a 24-bit bitmap (alpha dropped).
Bitmap DecodeWithImageMagick(const fs::path& path);

// What a reader says about `data`: the text of the ImageError it throws, or ""
// when it decodes; `kind`, when given, receives the error's kind.
using Reader = Bitmap (*)(std::span<const uint8_t> data, const DecodeLimits& limits);
std::string ErrorOf(Reader read, std::span<const uint8_t> data, ImageErrorKind* kind = nullptr);
// The same for a reader that also reports the decoder's warning.
using WarningReader = Bitmap (*)(std::span<const uint8_t> data, const DecodeLimits& limits, std::string* warning);
std::string ErrorOf(WarningReader read, std::span<const uint8_t> data, ImageErrorKind* kind = nullptr);

// Asserts two bitmaps have the same size and, pixel by pixel, colours that
// differ by at most `tolerance` per channel.  Reports the first mismatches.
::testing::AssertionResult SamePixels(const Bitmap& expected, const Bitmap& actual, int tolerance = 0);
// Byte for byte the same bitmap: size, layout, palette, alpha flag,
// transparency mark and every byte of the rows.
::testing::AssertionResult SameBitmap(const Bitmap& expected, const Bitmap& actual);

}  // namespace dravonel::test

// ---- Pillow as a reference decoder (added with the BMP/ICO/WMF codecs) ----
namespace dravonel::test {

// A Python 3 interpreter that can import PIL, or an empty string.
std::string PillowPython();
#define DRAVONEL_REQUIRE_PILLOW()                                                       \
  do {                                                                                  \
    if (::dravonel::test::PillowPython().empty()) GTEST_SKIP() << "Pillow missing";   \
  } while (0)

// Decodes the file with Pillow into a 24-bit bitmap.  With `overWhite`, an image
// with transparency is composited over white first; otherwise alpha is dropped.
Bitmap DecodeWithPillow(const fs::path& path, bool overWhite = false);

}  // namespace dravonel::test
