#include "formats/GifReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "formats/SampleFileWriters.h"
#include "platform/ImageError.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

using test::Bytes;
using test::GifFrame;

Bitmap Read(const Bytes& b) { return ReadGif(b); }

// The picture a reference decoder makes of the first frame drawn on white.
Bitmap ReferenceFirstFrame(const Bytes& gif) {
  test::TempDir tmp;
  test::WriteFileBytes(tmp / "a.gif", gif);
  const std::string cmd = "convert " + test::ShellQuote((tmp / "a.gif").string() + "[0]") +
                          " -background white -flatten -alpha off -depth 8 " +
                          test::ShellQuote("ppm:" + (tmp / "ref.ppm").string()) + " 2>/dev/null";
  if (test::RunCommand(cmd) != 0) throw std::runtime_error("reference decoder failed");
  return test::ReadPnm(tmp / "ref.ppm");
}

GifFrame NoiseFrame(int left, int top, int width, int height, int colours, uint32_t seed) {
  GifFrame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.indices = test::NoiseBytes(static_cast<size_t>(width) * height, seed, colours);
  // Some long runs so the LZW table fills with long strings.
  for (size_t i = 0; i < f.indices.size() / 3; ++i) f.indices[i] = static_cast<uint8_t>((i / 97) % colours);
  return f;
}

TEST(GifReader, MatchesReferenceDecoderOnFirstFrame) {
  DRAVONEL_REQUIRE_COMMAND("convert");
  const auto global = test::NoisePalette(256, 1);
  const auto local = test::NoisePalette(16, 2);
  struct Case {
    const char* name;
    int screenW, screenH;
    std::vector<GifFrame> frames;
  };
  std::vector<Case> cases;
  cases.push_back({"several frames, first full size", 70, 50,
                   {NoiseFrame(0, 0, 70, 50, 256, 3), NoiseFrame(5, 5, 20, 20, 256, 4), NoiseFrame(0, 0, 70, 50, 256, 5)}});
  cases.push_back({"frame at an offset", 40, 30, {NoiseFrame(7, 9, 25, 13, 256, 6), NoiseFrame(0, 0, 40, 30, 256, 7)}});
  cases.push_back({"frame partly outside the screen", 40, 30, {NoiseFrame(30, 20, 25, 13, 256, 8)}});
  GifFrame interlaced = NoiseFrame(0, 0, 33, 37, 256, 9);
  interlaced.interlaced = true;
  cases.push_back({"interlaced", 33, 37, {interlaced}});
  GifFrame interlacedOffset = NoiseFrame(3, 2, 11, 6, 256, 10);
  interlacedOffset.interlaced = true;
  cases.push_back({"interlaced at an offset", 20, 12, {interlacedOffset}});
  GifFrame withLocal = NoiseFrame(0, 0, 31, 17, 16, 11);
  withLocal.localTable = local;
  cases.push_back({"local colour table", 31, 17, {withLocal, NoiseFrame(0, 0, 31, 17, 256, 12)}});
  GifFrame localOffset = NoiseFrame(4, 4, 9, 9, 16, 13);
  localOffset.localTable = local;
  cases.push_back({"local colour table at an offset", 20, 20, {localOffset}});
  cases.push_back({"big frame filling the LZW table", 300, 200, {NoiseFrame(0, 0, 300, 200, 256, 14)}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes gif = test::BuildGif(c.screenW, c.screenH, global, c.frames);
    const Bitmap picture = Read(gif);
    EXPECT_TRUE(test::SamePixels(ReferenceFirstFrame(gif), picture));
    const GifFrame& f = c.frames[0];
    if (f.width == c.screenW && f.height == c.screenH) {
      ASSERT_EQ(picture.layout(), PixelLayout::Bits8);
      EXPECT_EQ(picture.index(f.width - 1, f.height - 1), f.indices.back());
    } else {
      EXPECT_EQ(picture.layout(), PixelLayout::Bits24);
    }
  }
}

TEST(GifReader, CompressedFilesFromAnotherEncoder) {
  DRAVONEL_REQUIRE_COMMAND("convert");
  test::TempDir tmp;
  for (const char* opts : {"-colors 200", "-colors 7 -interlace GIF", "-colors 2"}) {
    SCOPED_TRACE(opts);
    const auto path = tmp / "m.gif";
    ASSERT_EQ(test::RunCommand("convert -size 97x61 plasma:red-blue -seed 5 " + std::string(opts) + " " +
                               test::ShellQuote(path.string())),
              0);
    EXPECT_TRUE(test::SamePixels(test::DecodeWithImageMagick(path), ReadGif(test::ReadFileBytes(path))));
  }
}

// Sets the transparency flag and index in every graphic control extension.
Bytes WithTransparentIndex(Bytes gif, uint8_t index) {
  for (size_t i = 0; i + 6 < gif.size(); ++i) {
    if (gif[i] == 0x21 && gif[i + 1] == 0xF9 && gif[i + 2] == 4) {
      gif[i + 3] |= 1;
      gif[i + 6] = index;
    }
  }
  return gif;
}

TEST(GifReader, TransparentPixelsAreMarkedOrShowTheWhiteScreen) {
  // Entry 2 shares the transparent entry's colour and must not be marked.
  const std::vector<Rgb> table{{10, 20, 30}, {200, 100, 50}, {200, 100, 50}, {0, 0, 0}};
  const Bitmap full = Read(WithTransparentIndex(test::BuildGif(3, 1, table, {GifFrame{0, 0, 3, 1, {}, false, {0, 1, 2}}}), 1));
  ASSERT_EQ(full.layout(), PixelLayout::Bits8);
  EXPECT_TRUE(full.transparent());
  EXPECT_EQ(full.transparentColour(), (Rgb{200, 100, 50}));
  EXPECT_EQ(full.pixel(1, 0), full.transparentColour());
  EXPECT_NE(full.pixel(2, 0), full.transparentColour());
  EXPECT_EQ(full.pixel(0, 0), (Rgb{10, 20, 30}));

  // A transparent index that no pixel uses: the picture is as it was.
  const Bytes unusedKey = test::BuildGif(2, 1, table, {GifFrame{0, 0, 2, 1, {}, false, {0, 2}}});
  const Bitmap unused = Read(WithTransparentIndex(unusedKey, 1));
  EXPECT_FALSE(unused.transparent());
  EXPECT_EQ(unused.palette(), Read(unusedKey).palette());

  // A frame smaller than the screen: its transparent pixels stay white.
  const Bitmap part = Read(WithTransparentIndex(test::BuildGif(3, 2, table, {GifFrame{1, 0, 2, 1, {}, false, {0, 1}}}), 1));
  EXPECT_FALSE(part.transparent());
  EXPECT_EQ(part.pixel(1, 0), (Rgb{10, 20, 30}));
  EXPECT_EQ(part.pixel(2, 0), (Rgb{255, 255, 255}));
}

TEST(GifReader, ToleratedQuirks) {
  const std::vector<Rgb> table{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const GifFrame frame{0, 0, 2, 2, {}, false, {0, 1, 2, 3}};
  const Bytes plain = test::BuildGif(2, 2, table, {frame});
  const size_t imageStart = [&] {
    for (size_t i = 13 + 12; i < plain.size(); ++i)
      if (plain[i] == 0x2C) return i;
    return size_t{0};
  }();

  Bytes withZeros = plain;
  withZeros.insert(withZeros.begin() + static_cast<ptrdiff_t>(imageStart), 3, 0);
  Bytes noTrailer(plain.begin(), plain.end() - 1);
  Bytes unknownBlock = plain;
  unknownBlock.back() = 0x99;
  unknownBlock.push_back(0xFF);
  Bytes zeroSize = plain;
  zeroSize[imageStart + 5] = 0;  // width 0 takes the screen's size
  zeroSize[imageStart + 7] = 0;
  Bytes offsetSignature{1, 2, 3, 4};
  test::Append(offsetSignature, plain);

  // Damage that spares the first frame comes with a warning.
  const struct {
    const Bytes* file;
    std::string warning;
  } cases[] = {{&withZeros, ""},
               {&zeroSize, ""},
               {&offsetSignature, ""},
               {&noTrailer, "GIF file ends without its trailer"},
               {&unknownBlock, "Unknown block in GIF file"}};
  for (const auto& c : cases) {
    std::string warning;
    const Bitmap p = ReadGif(*c.file, {}, &warning);
    ASSERT_EQ(p.width(), 2);
    EXPECT_EQ(p.pixel(1, 1), (Rgb{0, 0, 255}));
    EXPECT_EQ(p.pixel(1, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(warning, c.warning);
  }
  // Image data that end (with their end code) before the frame is full leave
  // the rest at index 0.
  std::string warning;
  const Bitmap cut = ReadGif(test::BuildGif(2, 2, table, {GifFrame{0, 0, 2, 2, {}, false, {3, 1}}}), {}, &warning);
  EXPECT_EQ(cut.pixel(1, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(cut.pixel(1, 1), (Rgb{0, 0, 0}));
  EXPECT_EQ(warning, "GIF image data end before the frame is full");

  // An index beyond the colour table shows black; the palette covers it.
  const Bitmap beyond = Read(test::BuildGif(2, 1, {{9, 9, 9}, {255, 255, 255}}, {GifFrame{0, 0, 2, 1, {}, false, {1, 3}}}));
  ASSERT_GE(beyond.palette().size(), 4u);
  EXPECT_EQ(beyond.pixel(1, 0), (Rgb{0, 0, 0}));

  // No image at all, and a screen of width 0: empty pictures, no error.
  Bytes noImage(plain.begin(), plain.begin() + static_cast<ptrdiff_t>(imageStart));
  noImage.push_back(0x3B);
  EXPECT_TRUE(Read(noImage).empty());
  Bytes zeroScreen = plain;
  zeroScreen[6] = zeroScreen[7] = 0;
  EXPECT_TRUE(Read(zeroScreen).empty());
}

TEST(GifReader, DamagedFilesFailWithTheReadersErrors) {
  const std::vector<Rgb> table{{0, 0, 0}, {255, 255, 255}};
  const Bytes good = test::BuildGif(64, 64, table, {NoiseFrame(0, 0, 64, 64, 2, 20)});
  size_t imageStart = 0;
  for (size_t i = 13 + 6; i < good.size(); ++i)
    if (good[i] == 0x2C) {
      imageStart = i;
      break;
    }
  const size_t lzwStart = imageStart + 10;  // minimum code size byte

  Bytes cutData(good.begin(), good.begin() + static_cast<ptrdiff_t>(lzwStart + 40));
  Bytes endsBeforePixels = good;
  // Shorten the first sub-block to 5 bytes and end the chain: codes run out.
  endsBeforePixels[lzwStart + 1] = 5;
  endsBeforePixels[lzwStart + 7] = 0;
  endsBeforePixels.resize(lzwStart + 8);
  Bytes hugeFrame = good;
  hugeFrame[imageStart + 5] = hugeFrame[imageStart + 6] = 0xFF;  // 65535 wide, ~16k high, from a tiny stream
  hugeFrame[imageStart + 7] = 0x40;
  hugeFrame[6] = hugeFrame[7] = hugeFrame[8] = hugeFrame[9] = 0xFF;
  Bytes hugeScreen = good;
  hugeScreen[6] = hugeScreen[7] = hugeScreen[8] = hugeScreen[9] = 0xFF;
  Bytes badCodeSize = good;
  badCodeSize[lzwStart] = 12;
  // 3-bit codes: clear (4), then 7, which is beyond the table.
  Bytes beyondTable = test::BuildGif(2, 2, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {});
  beyondTable.pop_back();
  test::Append(beyondTable, {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0x3C, 0x00, 0, 0x3B});

  EXPECT_EQ(test::ErrorOf(ReadGif, Bytes{'G', 'I', 'X', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}), "Invalid GIF signature");
  EXPECT_EQ(test::ErrorOf(ReadGif, Bytes{'G', 'I', 'F', '8', '9'}), "Invalid GIF signature");
  EXPECT_EQ(test::ErrorOf(ReadGif, cutData), "Decoder bit buffer under-run");
  EXPECT_EQ(test::ErrorOf(ReadGif, endsBeforePixels), "Decoder bit buffer under-run");
  EXPECT_EQ(test::ErrorOf(ReadGif, hugeFrame), "Decoder bit buffer under-run");
  EXPECT_EQ(test::ErrorOf(ReadGif, hugeScreen), "Decoder bit buffer under-run");
  EXPECT_EQ(test::ErrorOf(ReadGif, badCodeSize), "Circular decoder table entry");
  EXPECT_EQ(test::ErrorOf(ReadGif, beyondTable), "Circular decoder table entry");
  // Every truncation of a valid file either decodes or fails with an error.
  for (size_t n = 0; n < good.size(); n += 7) {
    try {
      ReadGif(std::span<const uint8_t>(good.data(), n));
    } catch (const ImageError&) {
    }
  }
}

// ---- The public GIF conformance suite ----

std::map<std::string, std::map<std::string, std::string>> ReadConf(const test::fs::path& path) {
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(" \t"));
      s.erase(s.find_last_not_of(" \t\r") + 1);
      return s;
    };
    sections[section][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return sections;
}

TEST(GifReader, PublicConformanceSuite) {
  DRAVONEL_REQUIRE_TESTDATA("gif/test-suite");
  const auto dir = test::TestDataDir() / "gif/test-suite";
  // Where this reader's documented behaviour differs from the suite's renderer:
  const std::map<std::string, std::string> differs{
      // Several images without delays are one frame to the suite; here the first image is the picture.
      {"images-combine", "first image only"},
      {"images-overlap", "first image only"},
      {"high-color", "first image only"},
      {"dispose-restore-previous", "first image only"},
      // Indices beyond the colour table show black instead of failing.
      {"invalid-colors", "beyond-table indices tolerated"},
      // The plain-text extension is skipped and the image decodes.
      {"plain-text", "plain text ignored"},
      // A frame of width or height 0 takes the screen's size; here its image data is missing.
      {"image-zero-width", "zero-size frame with no data"},
      {"image-zero-height", "zero-size frame with no data"},
      {"image-zero-size", "zero-size frame with no data"},
      // No image at all: an empty picture rather than a transparent screen.
      {"no-data", "no image"},
  };
  std::ifstream list(dir / "TESTS");
  std::string name;
  int checked = 0;
  while (std::getline(list, name)) {
    if (name.empty()) continue;
    SCOPED_TRACE(name);
    auto conf = ReadConf(dir / (name + ".conf"));
    const Bytes file = test::ReadFileBytes(dir / conf["config"]["input"]);
    const std::string frames = conf["config"]["frames"];
    bool failed = false;
    Bitmap picture;
    try {
      picture = ReadGif(file);
    } catch (const ImageError& e) {
      failed = true;
      const std::string what = e.what();
      EXPECT_TRUE(what == "Decoder bit buffer under-run" || what == "Circular decoder table entry") << what;
    }
    if (differs.count(name)) continue;
    ++checked;
    if (frames.empty()) {
      EXPECT_TRUE(failed || picture.empty()) << "the suite expects no frame";
      continue;
    }
    ASSERT_FALSE(failed);
    const int width = std::stoi(conf["config"]["width"]);
    const int height = std::stoi(conf["config"]["height"]);
    ASSERT_EQ(picture.width(), width);
    ASSERT_EQ(picture.height(), height);
    const std::string firstFrame = frames.substr(0, frames.find(','));
    const Bytes rgba = test::ReadFileBytes(dir / conf[firstFrame]["pixels"]);
    ASSERT_EQ(rgba.size(), static_cast<size_t>(width) * height * 4);
    // Transparent pixels of the suite are marked here, or white where the
    // white screen shows; opaque ones have the suite's colour (within the level an
    // entry sharing the mark's colour is moved by) and are never marked.
    const auto marked = [&](Rgb c) { return picture.transparent() && c == picture.transparentColour(); };
    const auto near = [](uint8_t a, uint8_t b) { return std::abs(int{a} - int{b}) <= 1; };
    int mismatches = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t* e = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        const Rgb a = picture.pixel(x, y);
        bool right;
        if (e[3] == 0) {
          // Without a mark: the suite's transparent screen (a frame of the
          // screen's size is the picture wherever it is placed).
          right = !picture.transparent() || marked(a) || a == Rgb{255, 255, 255};
        } else if (picture.transparent()) {
          right = !marked(a) && near(a.r, e[0]) && near(a.g, e[1]) && near(a.b, e[2]);
        } else {
          right = a == Rgb{e[0], e[1], e[2]};
        }
        if (!right && mismatches++ < 3)
          ADD_FAILURE() << "(" << x << "," << y << ") got " << int{a.r} << "," << int{a.g} << "," << int{a.b};
      }
    }
  }
  EXPECT_GT(checked, 60);
}

}  // namespace
}  // namespace dravonel
