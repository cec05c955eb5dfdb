#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/JpegCommon.h"
#include "formats/JpegReader.h"
#include "formats/JpegWriter.h"
#include "platform/ImageError.h"
#include "support/InkJpeg.h"
#include "support/TestSupport.h"

extern "C" {
#include <jerror.h>
}

namespace dravonel {
namespace {

using test::fs::path;

// The reader with its default ink conversion, in the form test::ErrorOf takes.
Bitmap ReadJpegOnly(std::span<const uint8_t> data, const DecodeLimits& limits) { return ReadJpeg(data, limits); }

// A photo-like test picture: smooth gradients, hard edges and a little noise.
Bitmap TestPicture(int w, int h) {
  Bitmap b(w, h, PixelLayout::Bits24);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) % 9) - 4;
      const bool box = x > w / 3 && x < w / 2 && y > h / 4 && y < h / 2;
      auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
      b.setPixel(x, y,
                 box ? Rgb{250, 20, 30}
                     : Rgb{clamp(x * 255 / w + noise), clamp(y * 255 / h + noise), clamp((x + y) * 127 / (w + h) + 60)});
    }
  }
  return b;
}

ImageErrorKind KindOf(std::span<const uint8_t> data, const DecodeLimits& limits = {}) {
  try {
    ReadJpeg(data, limits);
  } catch (const ImageError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "decoded";
  return ImageErrorKind::Corrupt;
}

// One of libjpeg's own messages, its parameters filled in.
bool IsJpegError(const std::string& text) {
  jpeg_error_mgr messages;
  jpeg_std_error(&messages);
  for (int code = 1; code < messages.last_jpeg_message; ++code) {
    // The message's fixed text around its printf conversions.
    const std::string format = messages.jpeg_message_table[code];
    std::string pattern;
    for (size_t i = 0; i < format.size(); ++i) {
      if (format[i] == '%') {
        while (i + 1 < format.size() && !std::isalpha(static_cast<unsigned char>(format[i + 1]))) ++i;
        ++i;
        pattern += ".*";
      } else {
        if (std::strchr(".^$|()[]{}*+?\\", format[i])) pattern += '\\';
        pattern += format[i];
      }
    }
    if (std::regex_match(text, std::regex(pattern))) return true;
  }
  return false;
}

class JpegFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    DRAVONEL_REQUIRE_COMMAND("cjpeg");
    DRAVONEL_REQUIRE_COMMAND("djpeg");
    test::WritePpm(TestPicture(97, 61), dir_ / "in.ppm");
  }
  // Runs cjpeg with the options on the test picture and returns the file.
  path Cjpeg(const std::string& options, const std::string& name) {
    const path out = dir_ / name;
    EXPECT_EQ(test::RunCommand("cjpeg " + options + " -outfile " + test::ShellQuote(out.string()) + " " +
                               test::ShellQuote((dir_ / "in.ppm").string())),
              0);
    return out;
  }
  Bitmap Djpeg(const path& file, const std::string& options) {
    const path out = dir_ / "ref.pnm";
    EXPECT_EQ(test::RunCommand("djpeg -dct float " + options + " -pnm -outfile " + test::ShellQuote(out.string()) +
                               " " + test::ShellQuote(file.string())),
              0);
    return test::ReadPnm(out);
  }
  test::TempDir dir_;
};

TEST_F(JpegFiles, ColourFilesDecodeExactlyAsDjpeg) {
  const struct {
    const char* name;
    const char* options;
  } cases[] = {
      {"baseline.jpg", "-quality 85"},
      {"progressive.jpg", "-quality 85 -progressive"},
      {"full-chroma.jpg", "-quality 70 -sample 1x1"},
      {"restarts.jpg", "-quality 60 -restart 1 -optimize"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const path file = Cjpeg(c.options, c.name);
    const Bitmap actual = ReadJpeg(test::ReadFileBytes(file));
    EXPECT_EQ(actual.layout(), PixelLayout::Bits24);
    EXPECT_TRUE(test::SamePixels(Djpeg(file, ""), actual));
  }
}

TEST_F(JpegFiles, GreyFilesAreDitheredTo236EvenGreys) {
  for (const char* options : {"-grayscale -quality 80", "-grayscale -quality 80 -progressive"}) {
    SCOPED_TRACE(options);
    const path file = Cjpeg(options, "grey.jpg");
    const Bitmap actual = ReadJpeg(test::ReadFileBytes(file));
    ASSERT_EQ(actual.layout(), PixelLayout::Bits8);
    ASSERT_EQ(actual.palette().size(), 236u);
    for (size_t i = 0; i < 236; ++i) {
      const Rgb c = actual.palette()[i];
      EXPECT_EQ(c.r, (i * 255 + 235 / 2) / 235) << i;  // evenly spaced, 0 to 255
      EXPECT_TRUE(c.r == c.g && c.g == c.b);
    }
    EXPECT_TRUE(test::SamePixels(Djpeg(file, "-colors 236 -dither fs -onepass"), actual));
  }
}

// libjpeg's scaled inverse DCT as djpeg -scale gives it, colour and grey,
// sequential and progressive; 1/1 is the full-size decode unchanged.
TEST_F(JpegFiles, ScaledDecodesMatchDjpegAtTheSameScale) {
  const struct {
    const char* options;
    bool grey;
  } cases[] = {
      {"-quality 85", false},
      {"-quality 85 -progressive", false},
      {"-quality 70 -sample 1x1", false},
      {"-grayscale -quality 80", true},
      {"-grayscale -quality 80 -progressive", true},
  };
  for (const auto& c : cases) {
    const path file = Cjpeg(c.options, "scaled.jpg");
    const std::vector<uint8_t> data = test::ReadFileBytes(file);
    const Bitmap full = ReadJpeg(data);
    for (int scale : {1, 2, 4, 8}) {
      SCOPED_TRACE(std::string(c.options) + " at 1/" + std::to_string(scale));
      const Bitmap actual = ReadJpeg(data, {}, {}, nullptr, {.scaleDenominator = scale});
      // 97 x 61 rounded up, as libjpeg sizes its output.
      EXPECT_EQ(actual.width(), (97 + scale - 1) / scale);
      EXPECT_EQ(actual.height(), (61 + scale - 1) / scale);
      EXPECT_EQ(actual.layout(), c.grey ? PixelLayout::Bits8 : PixelLayout::Bits24);
      EXPECT_TRUE(test::SamePixels(
          Djpeg(file, std::string(c.grey ? "-colors 236 -dither fs -onepass" : "") + " -scale 1/" + std::to_string(scale)),
          actual));
      if (scale == 1) {
        ASSERT_EQ(actual.byteSize(), full.byteSize());
        EXPECT_EQ(0, std::memcmp(actual.data(), full.data(), full.byteSize()));
        EXPECT_EQ(actual.palette(), full.palette());
      }
    }
  }
}

TEST_F(JpegFiles, CmykAndYcckGiveTheColoursOfTheReferenceDecoders) {
  // Adobe's inverted form (with its marker), CMYK and YCCK, from libjpeg and
  // from ImageMagick.  djpeg turns Adobe ink into light by the same plain
  // formula with the same DCT; Pillow reads the marker itself and decodes
  // with the integer DCT, a level or two away.
  DRAVONEL_REQUIRE_COMMAND("djpeg");
  const Bitmap picture = TestPicture(45, 30);
  test::WritePpm(picture, dir_ / "small.ppm");
  struct Case {
    const char* name;
    std::vector<uint8_t> jpeg;
    Bitmap written;
  };
  const std::vector<uint8_t> ink = test::AdobeInkFor(picture);
  std::vector<Case> cases = {
      {"libjpeg cmyk", test::WriteInkJpeg(ink, 45, 30, false), test::PlainInkPicture(ink, 45, 30)},
      {"libjpeg ycck", test::WriteInkJpeg(ink, 45, 30, true), test::PlainInkPicture(ink, 45, 30)},
  };
  if (test::HaveCommand("convert")) {
    const path made = dir_ / "magick.jpg";
    ASSERT_EQ(test::RunCommand("convert " + test::ShellQuote((dir_ / "small.ppm").string()) + " -colorspace CMYK " +
                               test::ShellQuote(made.string())),
              0);
    cases.push_back({"ImageMagick", test::ReadFileBytes(made), picture});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const path file = dir_ / "ink.jpg";
    test::WriteFileBytes(file, c.jpeg);
    const Bitmap actual = ReadJpeg(c.jpeg);
    ASSERT_EQ(actual.layout(), PixelLayout::Bits24);
    EXPECT_TRUE(test::SamePixels(Djpeg(file, ""), actual, 1));
    if (!test::PillowPython().empty()) EXPECT_TRUE(test::SamePixels(test::DecodeWithPillow(file), actual, 2));
    // And the picture is the one that was written, as far as JPEG keeps it;
    // ink read the wrong way round is off by far more.
    EXPECT_LT(test::MeanDifference(c.written, actual), 4.0);
  }
}

// Where each marker of a JPEG file starts, scan data walked over (restart
// markers and stuffed zero bytes belong to the scan).
std::vector<size_t> MarkerOffsets(const std::vector<uint8_t>& jpeg) {
  std::vector<size_t> at = {0};
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    at.push_back(i);
    const int marker = jpeg[i + 1];
    if (marker == 0xD9) break;
    i += 2 + ((size_t{jpeg[i + 2]} << 8) | jpeg[i + 3]);
    if (marker != 0xDA) continue;
    while (i + 1 < jpeg.size() && !(jpeg[i] == 0xFF && jpeg[i + 1] != 0 && (jpeg[i + 1] < 0xD0 || jpeg[i + 1] > 0xD7))) ++i;
  }
  return at;
}

// Offset of the n-th (from 0) start-of-scan marker.
size_t ScanStart(const std::vector<uint8_t>& jpeg, int n) {
  for (size_t at : MarkerOffsets(jpeg)) {
    if (jpeg[at + 1] == 0xDA && n-- == 0) return at;
  }
  ADD_FAILURE() << "no such scan";
  return 0;
}

// The offset of the marker that follows the scan at `sos`.
size_t ScanEnd(const std::vector<uint8_t>& jpeg, size_t sos) {
  const std::vector<size_t> at = MarkerOffsets(jpeg);
  const auto next = std::upper_bound(at.begin(), at.end(), sos);
  return next == at.end() ? jpeg.size() : *next;
}

std::vector<uint8_t> Inserted(std::vector<uint8_t> jpeg, size_t at, const std::vector<uint8_t>& bytes) {
  jpeg.insert(jpeg.begin() + static_cast<long>(at), bytes.begin(), bytes.end());
  return jpeg;
}

std::vector<uint8_t> Erased(std::vector<uint8_t> jpeg, size_t from, size_t to) {
  jpeg.erase(jpeg.begin() + static_cast<long>(from), jpeg.begin() + static_cast<long>(to));
  return jpeg;
}

// Our reader next to djpeg with the same decoding settings: a file is refused
// by both, with the same text, or decoded by both to the same pixels, with
// djpeg's first warning as ours.  djpeg prints the first warning and the error
// that stops it; its exit status 2 means it decoded with warnings.
::testing::AssertionResult DecodesAsDjpeg(const std::vector<uint8_t>& jpeg, bool grey, const path& dir, int scale = 1) {
  const path in = dir / "case.jpg", out = dir / "case.pnm", said = dir / "case.txt";
  test::WriteFileBytes(in, jpeg);
  std::error_code ignored;
  test::fs::remove(out, ignored);
  const std::string options =
      std::string(grey ? "-colors 236 -dither fs -onepass" : "") + " -scale 1/" + std::to_string(scale);
  const int status = test::RunCommand("djpeg -dct float " + options + " -pnm -outfile " + test::ShellQuote(out.string()) +
                                      " " + test::ShellQuote(in.string()) + " 2>" + test::ShellQuote(said.string()));
  if (status != 0 && status != 1 && status != 2) return ::testing::AssertionFailure() << "djpeg status " << status;
  std::vector<std::string> lines;
  {
    const std::vector<uint8_t> text = test::ReadFileBytes(said);
    std::string line;
    for (uint8_t c : text) {
      if (c != '\n') {
        line += static_cast<char>(c);
      } else {
        lines.push_back(line);
        line.clear();
      }
    }
  }
  const bool djpegRefused = status == 1;
  std::string ours = "decoded";
  std::string warning;
  Bitmap actual;
  try {
    actual = ReadJpeg(jpeg, {}, {}, &warning, {.scaleDenominator = scale});
  } catch (const ImageError& e) {
    ours = e.what();
  }
  if (djpegRefused != (ours != "decoded")) {
    return ::testing::AssertionFailure() << "djpeg " << (djpegRefused ? "refused" : "decoded") << ", ours: " << ours;
  }
  if (djpegRefused) {
    if (lines.empty() || ours != lines.back()) {
      return ::testing::AssertionFailure() << "djpeg said " << (lines.empty() ? "nothing" : lines.back()) << ", ours: " << ours;
    }
    return ::testing::AssertionSuccess();
  }
  const std::string djpegWarning = status == 2 && !lines.empty() ? lines.front() : "";
  if (warning != djpegWarning) {
    return ::testing::AssertionFailure() << "djpeg warned " << djpegWarning << ", ours: " << warning;
  }
  return test::SamePixels(test::ReadPnm(out), actual);
}

TEST_F(JpegFiles, DamagedFilesDecodeOrFailAsDjpeg) {
  const std::vector<uint8_t> baseline = test::ReadFileBytes(Cjpeg("-quality 85", "b.jpg"));
  const std::vector<uint8_t> progressive = test::ReadFileBytes(Cjpeg("-quality 85 -progressive", "p.jpg"));
  const std::vector<uint8_t> grey = test::ReadFileBytes(Cjpeg("-grayscale -quality 85", "g.jpg"));
  const std::vector<uint8_t> restarts = test::ReadFileBytes(Cjpeg("-quality 85 -restart 1", "r.jpg"));
  const std::vector<uint8_t> junk = {0x12, 0x34, 0x56, 0x78, 0x9A};

  // Scan data overwritten in its middle with bytes that never form a marker.
  const auto corrupt = [&](const std::vector<uint8_t>& file) {
    std::vector<uint8_t> out = file;
    const size_t sos = ScanStart(file, 0), end = ScanEnd(file, sos);
    for (size_t i = (sos + end) / 2; i < (sos + end) / 2 + 12; ++i) out[i] = static_cast<uint8_t>(0xA5 ^ (i * 29 % 64));
    return out;
  };
  const size_t secondScan = ScanStart(progressive, 1), secondScanEnd = ScanEnd(progressive, secondScan);
  const std::vector<size_t> markers = MarkerOffsets(baseline);
  const size_t frameHeader =
      *std::find_if(markers.begin(), markers.end(), [&](size_t at) { return baseline[at + 1] == 0xC0; });
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    bool grey;
  } cases[] = {
      {"extraneous bytes before the end marker", Inserted(baseline, baseline.size() - 2, junk), false},
      {"extraneous bytes before the frame header", Inserted(baseline, frameHeader, junk), false},
      {"extraneous bytes between progressive scans", Inserted(progressive, secondScanEnd, junk), false},
      {"progressive scan running into the next marker", Erased(progressive, (secondScan + secondScanEnd) / 2, secondScanEnd), false},
      {"truncated mid-scan", Erased(baseline, baseline.size() * 3 / 5, baseline.size()), false},
      {"grey truncated mid-scan", Erased(grey, grey.size() * 3 / 5, grey.size()), true},
      {"progressive file cut short", Erased(progressive, progressive.size() / 2, progressive.size()), false},
      {"truncated in the header", Erased(baseline, 100, baseline.size()), false},
      {"corrupt Huffman data", corrupt(baseline), false},
      {"corrupt Huffman data between restart markers", corrupt(restarts), false},
      {"start of image only", {0xFF, 0xD8}, false},
      {"no end marker", Erased(baseline, baseline.size() - 2, baseline.size()), false},
  };
  // Damage reads the same when the picture is decoded at a DCT scale.
  for (int scale : {1, 4}) {
    for (const auto& c : cases) EXPECT_TRUE(DecodesAsDjpeg(c.file, c.grey, dir_.path(), scale)) << c.name << " 1/" << scale;
  }

  // Every cut, from the header to the last byte of the scans.
  for (const auto* file : {&baseline, &progressive, &grey}) {
    for (size_t size = 0; size < file->size(); size += 41) {
      EXPECT_TRUE(DecodesAsDjpeg(Erased(*file, size, file->size()), file == &grey, dir_.path())) << "cut at " << size;
    }
  }
}

// Sets the frame size in the SOF marker.
void SetFrameSize(std::vector<uint8_t>& jpeg, int width, int height) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      return;
    }
  }
  FAIL() << "no SOF marker";
}

TEST_F(JpegFiles, HostileFilesFailQuickly) {
  const std::vector<uint8_t> colour = test::ReadFileBytes(Cjpeg("-quality 85", "c.jpg"));
  const std::vector<uint8_t> grey = test::ReadFileBytes(Cjpeg("-grayscale", "g.jpg"));
  std::vector<uint8_t> huge = colour, bigGrey = grey, bigProgressive = test::ReadFileBytes(Cjpeg("-progressive", "p.jpg"));
  SetFrameSize(huge, 65000, 65000);          // 12 GB of pixels: over the limit
  SetFrameSize(bigGrey, 40000, 40000);       // 1.6 GB of pixels, a few hundred bytes of data
  SetFrameSize(bigProgressive, 20000, 20000);
  std::vector<uint8_t> garbage(5000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7919 % 251);
  const std::vector<uint8_t> notJpeg = {'G', 'I', 'F', '8', '9', 'a'};
  const struct {
    const char* name;
    const std::vector<uint8_t>* data;
  } cases[] = {{"65000 x 65000", &huge},      {"40000 x 40000 grey", &bigGrey}, {"20000 x 20000 progressive", &bigProgressive},
               {"garbage", &garbage},         {"not a JPEG", &notJpeg}};
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const std::string error = test::ErrorOf(ReadJpegOnly, *c.data);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Our own limit refuses the first two before libjpeg is asked.
    EXPECT_TRUE(IsJpegError(error) || c.data == &huge || c.data == &bigGrey) << c.name << ": " << error;
    std::cout << c.name << ": " << error << " after " << ms << " ms\n";
  }
  EXPECT_EQ(test::ErrorOf(ReadJpegOnly, huge), "Image of 65000 x 65000 pixels is too large");
  EXPECT_EQ(test::ErrorOf(ReadJpegOnly, bigGrey), "Image of 40000 x 40000 pixels is too large");
  EXPECT_EQ(test::ErrorOf(ReadJpegOnly, notJpeg), "Not a JPEG file: starts with 0x47 0x49");
  EXPECT_EQ(test::ErrorOf(ReadJpegOnly, bigProgressive), "Premature end of JPEG file");
  EXPECT_TRUE(IsJpegError(test::ErrorOf(ReadJpegOnly, {})));
  using enum ImageErrorKind;
  EXPECT_EQ(KindOf(huge), TooLarge);
  EXPECT_EQ(KindOf(bigProgressive), Truncated);  // far more declared than present
  // A caller's tighter limits refuse what the standing ones let through.
  DecodeLimits tight;
  tight.maxPictureBytes = 1000;
  EXPECT_EQ(KindOf(colour, tight), TooLarge);
  EXPECT_NO_THROW(ReadJpeg(colour));
  // At a scale the limits hold for the scaled picture (97 x 61 at 1/8 is
  // 13 x 8), and a frame declaring far more than its data still fails fast.
  EXPECT_EQ(ReadJpeg(colour, tight, {}, nullptr, {.scaleDenominator = 8}).width(), 13);
  EXPECT_EQ(test::ErrorOf([](std::span<const uint8_t> data, const DecodeLimits&) {
              DecodeLimits tight;
              tight.maxPictureBytes = 1000;
              return ReadJpeg(data, tight, {}, nullptr, {.scaleDenominator = 2});
            }, colour),
            "Image of 49 x 31 pixels is too large");
  for (const auto* file : {&huge, &bigProgressive}) {
    EXPECT_EQ(test::ErrorOf([](std::span<const uint8_t> data, const DecodeLimits& limits) {
                return ReadJpeg(data, limits, {}, nullptr, {.scaleDenominator = 8});
              }, *file),
              "Premature end of JPEG file");
  }
}

// Tables kept apart from the image data, as JPEG-compressed TIFF stores them.
TEST_F(JpegFiles, DecoderTakesTablesFromASeparateStream) {
  const std::vector<uint8_t> whole = test::ReadFileBytes(Cjpeg("-quality 80", "t.jpg"));
  std::vector<uint8_t> tables = {0xFF, 0xD8}, image = {0xFF, 0xD8};
  size_t i = 2;
  while (i + 4 <= whole.size() && whole[i + 1] != 0xDA) {
    const size_t end = i + 2 + ((size_t{whole[i + 2]} << 8) | whole[i + 3]);
    auto& to = (whole[i + 1] == 0xDB || whole[i + 1] == 0xC4) ? tables : image;
    to.insert(to.end(), whole.begin() + static_cast<long>(i), whole.begin() + static_cast<long>(end));
    i = end;
  }
  image.insert(image.end(), whole.begin() + static_cast<long>(i), whole.end());
  tables.insert(tables.end(), {0xFF, 0xD9});
  EXPECT_TRUE(IsJpegError(test::ErrorOf(ReadJpegOnly, image)));  // the image stream alone lacks its tables

  JpegDecoder decoder;
  decoder.ReadTables(tables);
  decoder.ReadHeader(image);
  decoder.info().dct_method = JDCT_FLOAT;
  decoder.info().out_color_space = JCS_EXT_BGR;
  decoder.Start();
  Bitmap out(static_cast<int>(decoder.info().output_width), static_cast<int>(decoder.info().output_height),
             PixelLayout::Bits24);
  for (int y = 0; y < out.height(); ++y) {
    JSAMPROW row = out.row(y);
    ASSERT_EQ(decoder.ReadRows(&row, 1), 1);
  }
  decoder.Finish();
  EXPECT_TRUE(test::SamePixels(ReadJpeg(whole), out));
}

// The full picture averaged over n x n boxes (the last ones cut by the
// picture's edge), the size a 1/n scaled decode has.
Bitmap BoxAveraged(const Bitmap& full, int n) {
  Bitmap out((full.width() + n - 1) / n, (full.height() + n - 1) / n, PixelLayout::Bits24);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      int sum[3] = {}, count = 0;
      for (int sy = y * n; sy < std::min(full.height(), (y + 1) * n); ++sy) {
        for (int sx = x * n; sx < std::min(full.width(), (x + 1) * n); ++sx, ++count) {
          const Rgb p = full.pixel(sx, sy);
          sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
        }
      }
      const auto mean = [&](int v) { return static_cast<uint8_t>((v + count / 2) / count); };
      out.setPixel(x, y, Rgb{mean(sum[0]), mean(sum[1]), mean(sum[2])});
    }
  }
  return out;
}

double Psnr(const Bitmap& a, const Bitmap& b) {
  double squares = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const Rgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (int d : {p.r - q.r, p.g - q.g, p.b - q.b}) squares += d * d;
    }
  }
  const double mse = squares / (3.0 * a.width() * a.height());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A scaled decode stands for the full picture made smaller: close to the full
// decode box-averaged to its size, for colour, grey and ink files alike.
TEST_F(JpegFiles, ScaledDecodeIsCloseToTheFullDecodeBoxAveraged) {
  const Bitmap picture = TestPicture(203, 157);  // neither side a multiple of 8
  test::WritePpm(picture, dir_ / "in.ppm");
  const std::vector<uint8_t> ink = test::AdobeInkFor(picture);
  const struct {
    const char* name;
    std::vector<uint8_t> jpeg;
  } cases[] = {
      {"colour", EncodeJpeg(picture, 90)},
      {"progressive", test::ReadFileBytes(Cjpeg("-quality 90 -progressive", "p.jpg"))},
      {"grey", test::ReadFileBytes(Cjpeg("-grayscale -quality 90", "g.jpg"))},
      {"cmyk", test::WriteInkJpeg(ink, 203, 157, false)},
      {"ycck", test::WriteInkJpeg(ink, 203, 157, true)},
  };
  for (const auto& c : cases) {
    const Bitmap full = ReadJpeg(c.jpeg);
    for (int scale : {2, 4, 8}) {
      SCOPED_TRACE(std::string(c.name) + " at 1/" + std::to_string(scale));
      const Bitmap scaled = ReadJpeg(c.jpeg, {}, {}, nullptr, {.scaleDenominator = scale});
      ASSERT_EQ(scaled.width(), (203 + scale - 1) / scale);
      ASSERT_EQ(scaled.height(), (157 + scale - 1) / scale);
      EXPECT_EQ(scaled.layout(), full.layout());
      EXPECT_GE(Psnr(BoxAveraged(full, scale), scaled), 30.0);
    }
  }
}

TEST(JpegScaledDecode, CmykConverterAndWarningsWorkAtAScale) {
  const Bitmap picture = TestPicture(64, 40);
  const std::vector<uint8_t> jpeg = test::WriteInkJpeg(test::AdobeInkFor(picture), 64, 40, false);
  // The converter the caller gives sees rows of the scaled width.
  std::vector<int> widths;
  struct Recording final : CmykRowConverter {
    std::vector<int>* widths;
    void ConvertRow(const uint8_t* cmyk, uint8_t* bgr, int width) const override {
      widths->push_back(width);
      CmykRowToBgr(cmyk, bgr, width, true);
    }
  };
  const Bitmap scaled = ReadJpeg(jpeg, {}, [&](bool) {
    auto r = std::make_unique<Recording>();
    r->widths = &widths;
    return r;
  }, nullptr, {.scaleDenominator = 4});
  EXPECT_EQ(widths, std::vector<int>(10, 16));
  EXPECT_TRUE(test::SamePixels(ReadJpeg(jpeg, {}, {}, nullptr, {.scaleDenominator = 4}), scaled));

  // A file cut short keeps its top part and says so.
  const std::vector<uint8_t> colour = EncodeJpeg(picture, 90);
  std::string warning;
  const Bitmap cut = ReadJpeg(std::span(colour).first(colour.size() * 2 / 3), {}, {}, &warning, {.scaleDenominator = 2});
  EXPECT_EQ(cut.width(), 32);
  EXPECT_EQ(warning, "Premature end of JPEG file");
}

TEST(JpegScaledDecode, OnlyTheScalesLibjpegHasAreAccepted) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(TestPicture(16, 16), 90);
  for (int scale : {-2, 0, 3, 16}) {
    EXPECT_THROW(ReadJpeg(jpeg, {}, {}, nullptr, {.scaleDenominator = scale}), std::invalid_argument) << scale;
  }
}

TEST(JpegScaledDecode, ShrinkDenominatorKeepsTwiceTheTarget) {
  const struct {
    int srcW, srcH, targetW, targetH, expected;
  } cases[] = {
      {4000, 3000, 800, 600, 2},   // 2000 x 1500 is twice the target; 1000 x 750 is not
      {4000, 3000, 250, 187, 8},   // 500 x 375
      {4000, 3000, 251, 187, 4},   // 1/8 would leave 500 < 502 wide
      {4000, 3000, 500, 375, 4},   // 1000 x 750
      {4000, 3000, 1000, 750, 2},  // 2000 x 1500
      {4000, 3000, 1001, 750, 1},  // 2000 < 2002: no scale keeps twice the width
      {4000, 3000, 2001, 100, 1},  // more than half the source wide
      {4000, 3000, 100, 1501, 1},  // more than half the source high
      {4000, 3000, 4000, 3000, 1},
      {4000, 3000, 8000, 6000, 1},  // enlarging
      {4001, 3001, 250, 188, 8},    // rounded up: 501 x 376 (375 high rounded down)
      {17, 17, 1, 1, 8},            // 3 x 3
      {15, 15, 1, 1, 8},            // 2 x 2
      {15, 15, 4, 4, 2},            // 8 x 8 at 1/2; 4 x 4 at 1/4 is not twice
      {15, 15, 5, 5, 1},
      {3, 3, 1, 1, 2},              // 2 x 2
      {1, 1, 1, 1, 1},
      {4000, 3000, 0, 600, 1},
      {0, 3000, 800, 600, 1},
      {4000, 3000, -5, 600, 1},
      {65535, 65535, 1, 1, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JpegShrinkDenominator(c.srcW, c.srcH, c.targetW, c.targetH), c.expected)
        << c.srcW << "x" << c.srcH << " to " << c.targetW << "x" << c.targetH;
  }
}

// --- writer -------------------------------------------------------------------

// The quantisation tables of a JPEG file, in file (zigzag) order.
std::vector<std::vector<int>> QuantTables(const std::vector<uint8_t>& jpeg) {
  std::vector<std::vector<int>> tables;
  for (size_t i = 2; i + 4 < jpeg.size();) {
    if (jpeg[i] != 0xFF) break;
    const int marker = jpeg[i + 1];
    const size_t length = (size_t{jpeg[i + 2]} << 8) | jpeg[i + 3];
    if (marker == 0xDB) {
      for (size_t p = i + 4; p < i + 2 + length; p += 65) tables.emplace_back(jpeg.begin() + p + 1, jpeg.begin() + p + 65);
    }
    if (marker == 0xDA) break;
    i += 2 + length;
  }
  return tables;
}

// The markers of a JPEG file up to the scan, then EOI if the file ends with it.
std::vector<int> Markers(const std::vector<uint8_t>& jpeg) {
  std::vector<int> markers = {jpeg[1]};
  for (size_t i = 2; i + 4 < jpeg.size();) {
    markers.push_back(jpeg[i + 1]);
    if (jpeg[i + 1] == 0xDA) break;
    i += 2 + ((size_t{jpeg[i + 2]} << 8) | jpeg[i + 3]);
  }
  if (jpeg[jpeg.size() - 2] == 0xFF) markers.push_back(jpeg.back());
  return markers;
}

TEST_F(JpegFiles, EncodingMatchesCjpegByteForByte) {
  const Bitmap picture = TestPicture(97, 61);  // odd sizes: libjpeg pads the last blocks itself
  for (int quality : {0, 1, 25, 50, 65, 90, 100}) {
    SCOPED_TRACE(quality);
    const std::vector<uint8_t> ours = EncodeJpeg(picture, quality);
    const std::string options = "-dct float -baseline -quality " + std::to_string(std::max(quality, 1));
    EXPECT_EQ(ours, test::ReadFileBytes(Cjpeg(options, "ref.jpg")));
    EXPECT_EQ(ours, EncodeJpeg(picture, quality));  // no time stamp or other varying bytes
  }
}

TEST(JpegWriter, FileLayoutAndTables) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(TestPicture(33, 17), 65);
  EXPECT_EQ(Markers(jpeg), (std::vector<int>{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}));
  const std::vector<uint8_t> jfif = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  EXPECT_TRUE(std::equal(jfif.begin(), jfif.end(), jpeg.begin() + 2));
  // SOF0: 8 bits, 17 x 33, three components Y 2x2 table 0, Cb and Cr 1x1 table 1.
  const std::vector<uint8_t> sofMarker = {0xFF, 0xC0};
  const auto sof = std::search(jpeg.begin(), jpeg.end(), sofMarker.begin(), sofMarker.end());
  const std::vector<uint8_t> frame = {0xFF, 0xC0, 0, 17, 8, 0, 17, 0, 33, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
  ASSERT_NE(sof, jpeg.end());
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), sof));

  // First entries of the luminance table (zigzag order) for the standard
  // table 16 11 12 14 scaled by 5000 / q below 50, else 200 - 2q.
  const struct {
    int quality;
    std::vector<int> first;
  } cases[] = {{50, {16, 11, 12, 14}}, {65, {11, 8, 8, 10}}, {100, {1, 1, 1, 1}}, {1, {255, 255, 255, 255}}};
  for (const auto& c : cases) {
    const auto tables = QuantTables(EncodeJpeg(TestPicture(16, 16), c.quality));
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(std::vector<int>(tables[0].begin(), tables[0].begin() + 4), c.first) << c.quality;
  }
  const auto best = QuantTables(EncodeJpeg(TestPicture(16, 16), 100));
  EXPECT_EQ(best[0], std::vector<int>(64, 1));
  EXPECT_EQ(best[1], std::vector<int>(64, 1));
}

TEST_F(JpegFiles, RedStaysRedAndDjpegReadsItBack) {
  Bitmap red(16, 8, PixelLayout::Bits24);
  red.fill(Rgb{255, 0, 0});
  const path file = dir_ / "red.jpg";
  test::WriteFileBytes(file, EncodeJpeg(red, 90));
  const Bitmap decoded = Djpeg(file, "");
  EXPECT_TRUE(test::SamePixels(red, decoded, 3));

  const Bitmap picture = TestPicture(97, 61);
  test::WriteFileBytes(file, EncodeJpeg(picture, 95));
  const Bitmap back = Djpeg(file, "");
  ASSERT_EQ(back.width(), 97);
  ASSERT_EQ(back.height(), 61);
  double total = 0;
  for (int y = 0; y < 61; ++y) {
    for (int x = 0; x < 97; ++x) {
      const Rgb a = picture.pixel(x, y), b = back.pixel(x, y);
      total += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
  }
  EXPECT_LT(total / (97 * 61 * 3), 3.0);
}

TEST(JpegWriter, OtherLayoutsEncodeAsTheir24BitCopy) {
  const Bitmap picture = TestPicture(21, 13);
  for (PixelLayout layout : {PixelLayout::Bits1, PixelLayout::Bits4, PixelLayout::Bits8, PixelLayout::Bits15,
                             PixelLayout::Bits16, PixelLayout::Bits32}) {
    const Bitmap other = ConvertedCopy(picture, layout);
    EXPECT_EQ(EncodeJpeg(other, 75), EncodeJpeg(ConvertedCopy(other, PixelLayout::Bits24), 75))
        << BitsPerPixel(layout);
  }
}

TEST(JpegWriter, EmptyBitmapGivesEmptyOutputAndErrorsCarryLibjpegsText) {
  EXPECT_TRUE(EncodeJpeg(Bitmap(), 65).empty());
  EXPECT_TRUE(EncodeJpeg(Bitmap(5, 0, PixelLayout::Bits24), 65).empty());
  EXPECT_TRUE(EncodeJpeg(Bitmap(0, 5, PixelLayout::Bits8), 65).empty());
  // Wider than JPEG allows: libjpeg's own error comes back as an ImageError.
  try {
    EncodeJpeg(Bitmap(65501, 1, PixelLayout::Bits24), 65);
    ADD_FAILURE() << "no error";
  } catch (const ImageError& e) {
    EXPECT_EQ(std::string(e.what()), "Maximum supported image dimension is 65500 pixels");
  }
}

}  // namespace
}  // namespace dravonel
