/*
 * Tests icon reading and writing against hand-built bytes, the project's own encoder and outside
 * programs. Reader tests feed ReadIcoPicture icons put together by MultiIcon, patched copies of a
 * good icon, or files from a test data directory, and check the chosen image, the blending over
 * white and the kind of error. Writer tests look at EncodeIco's bytes at fixed offsets, then read
 * them back. Those offsets rest on one layout: 6 bytes of file header, 16 per directory entry,
 * then a 40-byte bitmap header, colour table, colour rows and mask rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/IcoCodec.h"
#include "platform/ImageError.h"
#include "support/TestSupport.h"

namespace dravonel {
namespace {

// Little-endian, with unchecked indexing: the caller must make sure that four bytes exist at the
// offset.
uint32_t U32(const std::vector<uint8_t>& v, size_t at) {
  return uint32_t{v[at]} | (uint32_t{v[at + 1]} << 8) | (uint32_t{v[at + 2]} << 16) | (uint32_t{v[at + 3]} << 24);
}
uint16_t U16(const std::vector<uint8_t>& v, size_t at) { return static_cast<uint16_t>(v[at] | (v[at + 1] << 8)); }
// Overwrites four bytes in place and never grows the vector, so the field must already be there.
void Set32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int k = 0; k < 4; ++k) v[at + k] = static_cast<uint8_t>(x >> (8 * k));
}

const Rgb kWhite{255, 255, 255};

// Decodes PNG bytes with Pillow into 32 bits, alpha in the fourth byte.
Bitmap PillowPngDecoder(std::span<const uint8_t> png) {
  test::TempDir tmp;
  test::WriteFileBytes(tmp / "in.png", std::vector<uint8_t>(png.begin(), png.end()));
  // The script writes the size as text on one line, then the raw RGBA bytes. Passing pixels this
  // way keeps our own image readers out of the comparison.
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGBA')\n"
      "open(sys.argv[2], 'wb').write(b'%d %d\\n' % im.size + im.tobytes())\n";
  const std::string cmd = test::PillowPython() + " -c " + test::ShellQuote(script) + " " +
                          test::ShellQuote((tmp / "in.png").string()) + " " + test::ShellQuote((tmp / "out.raw").string());
  // The exception carries the failure out through ReadIcoPicture's callback, as the decoder can
  // only return a Bitmap.
  if (test::RunCommand(cmd) != 0) throw std::runtime_error("Pillow cannot decode the PNG");
  const std::vector<uint8_t> raw = test::ReadFileBytes(tmp / "out.raw");
  // The size line holds only digits and a space, so the first newline ends it even if pixel bytes
  // equal '\n' later on.
  const size_t eol = std::find(raw.begin(), raw.end(), '\n') - raw.begin();
  int w = 0, h = 0;
  std::sscanf(std::string(raw.begin(), raw.begin() + static_cast<long>(eol)).c_str(), "%d %d", &w, &h);
  Bitmap b(w, h, PixelLayout::Bits32);
  const uint8_t* p = raw.data() + eol + 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, p += 4) {
      // Pillow gives red first while the 32-bit row holds blue first, so bytes 0 and 2 trade
      // places; alpha stays in byte 3.
      uint8_t* d = b.row(y) + 4 * x;
      d[0] = p[2];
      d[1] = p[1];
      d[2] = p[0];
      d[3] = p[3];
    }
  return b;
}

// An icon of several images, each a solid colour, built from our writer's
// single images with the directory's colour count set as given.
struct Image {
  int width, height, colors;
  Rgb color;
};
std::vector<uint8_t> MultiIcon(const std::vector<Image>& images) {
  std::vector<std::vector<uint8_t>> data;
  for (const Image& im : images) {
    Bitmap b(im.width, im.height, PixelLayout::Bits24);
    b.fill(im.color);
    const std::vector<uint8_t> one = EncodeIco(b);
    // Drops the 6-byte header and the single 16-byte entry, leaving the bitmap header, table and
    // pixels to go under a new directory.
    data.emplace_back(one.begin() + 22, one.end());
  }
  // Only the low byte of the image count is filled in, so the list must stay below 256 images.
  std::vector<uint8_t> f{0, 0, 1, 0, static_cast<uint8_t>(images.size()), 0};
  // Image data starts right after the directory: with three images, at 6 + 48 = 54.
  size_t offset = 6 + 16 * images.size();
  for (size_t k = 0; k < images.size(); ++k) {
    // The last eight bytes are placeholders for size and offset, filled in by the two Set32 calls
    // once the entry is at the end of f.
    const std::vector<uint8_t> entry{static_cast<uint8_t>(images[k].width), static_cast<uint8_t>(images[k].height),
                                     static_cast<uint8_t>(images[k].colors), 0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    f.insert(f.end(), entry.begin(), entry.end());
    Set32(f, f.size() - 8, static_cast<uint32_t>(data[k].size()));
    Set32(f, f.size() - 4, static_cast<uint32_t>(offset));
    offset += data[k].size();
  }
  // Must append in the order used for the offsets above, or entries would point at each other's
  // images.
  for (const auto& d : data) f.insert(f.end(), d.begin(), d.end());
  return f;
}

TEST(IcoReader, ChoosesTheImageByColoursAndClosenessToStandardSize) {
  // The final check is exact, so these colours have to pass through the writer's 4-bit conversion
  // unchanged.
  const Rgb a{128, 0, 0}, b{0, 128, 0}, c{0, 0, 128};
  const struct {
    const char* name;
    std::vector<Image> images;
    int chosen;
  } cases[] = {
      {"nearest to 32", {{16, 16, 16, a}, {32, 32, 16, b}, {48, 48, 16, c}}, 1},
      {"fewer colours never replace", {{32, 32, 0, a}, {32, 32, 16, b}}, 0},
      {"0 counts as 256 or more", {{32, 32, 16, a}, {32, 32, 0, b}}, 1},
      {"a tie goes to the later", {{32, 32, 16, a}, {32, 32, 16, b}}, 1},
      {"equally far goes to the later", {{48, 48, 0, a}, {16, 16, 0, b}}, 1},
      {"both sides must be as close", {{32, 16, 16, a}, {16, 32, 16, b}}, 0},
  };
  // Several cases have candidates of equal size, where only the colour shows which one was picked.
  // In "equally far", 48 and 16 are both 16 away from 32, so the later wins. In the last case the
  // second image is nearer in height but 16 further off in width, so the first stays.
  for (const auto& t : cases) {
    const Bitmap pic = ReadIcoPicture(MultiIcon(t.images));
    const Image& want = t.images[static_cast<size_t>(t.chosen)];
    EXPECT_EQ(pic.width(), want.width) << t.name;
    EXPECT_EQ(pic.height(), want.height) << t.name;
    EXPECT_EQ(pic.pixel(0, 0), want.color) << t.name;
  }
}

TEST(IcoReader, TransparentPixelsBecomeWhiteAndAlphaBlendsOverWhite) {
  // 2 x 1, 32 bits with alpha: opaque red, half-transparent blue.
  std::vector<uint8_t> f{0, 0, 1, 0, 1, 0, 2, 1, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};
  // The header's height is 2 for a picture one pixel high, because it counts the colour row and
  // the mask row together.
  const std::vector<uint8_t> header{40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0,
                                    0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0};
  ASSERT_EQ(header.size(), 40u);
  f.insert(f.end(), header.begin(), header.end());
  f.insert(f.end(), {0, 0, 255, 255, 255, 0, 0, 128});  // colour row
  f.insert(f.end(), {0xC0, 0, 0, 0});                   // mask says transparent, alpha wins
  // 40 header bytes, 8 colour bytes and 4 mask bytes: 52.
  Set32(f, 14, static_cast<uint32_t>(f.size() - 22));
  Bitmap pic = ReadIcoPicture(f);
  EXPECT_EQ(pic.layout(), PixelLayout::Bits32);
  EXPECT_EQ(pic.pixel(0, 0), (Rgb{255, 0, 0}));
  // Alpha 128 leaves 127 parts of white out of 255, so red and green come to 127 while blue stays
  // at 255.
  EXPECT_EQ(pic.pixel(1, 0), (Rgb{127, 127, 255}));

  // Without alpha the mask decides: the masked pixel is white.
  f[22 + 40 + 3] = 0;
  f[22 + 40 + 7] = 0;
  // 0x40 is the second bit from the left, so only pixel 1 is masked. With both alpha bytes now
  // zero, the reader takes the picture as having no alpha.
  f[22 + 40 + 8] = 0x40;
  pic = ReadIcoPicture(f);
  EXPECT_EQ(pic.pixel(0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(pic.pixel(1, 0), kWhite);
}

TEST(IcoReader, PublicSuiteMatchesPillowOverWhite) {
  DRAVONEL_REQUIRE_TESTDATA("ico");
  DRAVONEL_REQUIRE_PILLOW();
  // The entry each file's picture comes from.
  const std::map<std::string, int> chosen{{"multiple_entries_with_different_bit_depth.ico", 6},
                                          {"smile.ico", 0},
                                          {"two-entry-order-test.ico", 1}};
  test::TempDir tmp;
  int checked = 0;
  for (const auto& entry : test::fs::directory_iterator(test::TestDataDir() / "ico")) {
    if (entry.path().extension() != ".ico") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = test::ReadFileBytes(entry.path());
    Bitmap ours;
    ASSERT_NO_THROW(ours = ReadIcoPicture(file, PillowPngDecoder));
    EXPECT_EQ(ours.layout(), PixelLayout::Bits32);
    // This file's colour profile lies where the mask belongs, so its mask is
    // noise to every reader; decoding it without fault is all that counts.
    if (name == "bmp_v5_with_icc.ico") continue;
    // Pillow decodes the chosen entry on its own in a one-image icon.
    const int index = chosen.count(name) ? chosen.at(name) : 0;
    // Cuts the chosen entry out into an icon of its own, so Pillow has no other image to prefer.
    // The 16 directory bytes and the image bytes are copied as they are.
    const size_t at = 6 + 16 * static_cast<size_t>(index);
    const uint32_t size = U32(file, at + 8), offset = U32(file, at + 12);
    std::vector<uint8_t> single{0, 0, 1, 0, 1, 0};
    single.insert(single.end(), file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + 16));
    // The offset field sits 12 bytes into the entry, at 6 + 12 = 18. With a single entry the image
    // now starts at 22, wherever it lay in the source file.
    Set32(single, 18, 22);
    single.insert(single.end(), file.begin() + offset, file.begin() + offset + size);
    test::WriteFileBytes(tmp / name, single);
    Bitmap reference;
    try {
      reference = test::DecodeWithPillow(tmp / name, true);
    } catch (const std::exception&) {
      // Records the failure but goes on, so one unreadable file doesn't hide the results of the
      // rest.
      ADD_FAILURE() << "Pillow cannot read it";
      continue;
    }
    // A difference of 1 leaves room for rounding when alpha is blended.
    EXPECT_TRUE(test::SamePixels(reference, ours, 1));
    ++checked;
  }
  // Without a minimum, an empty or half-filled data directory would let the test pass having
  // compared nothing.
  EXPECT_GE(checked, 9);
}

TEST(IcoReader, RefusesWhatIsNotAnIcon) {
  Bitmap small(4, 4, PixelLayout::Bits24);
  small.fill(Rgb{0, 0, 128});
  const std::vector<uint8_t> good = EncodeIco(small);
  ASSERT_NO_THROW(ReadIcoPicture(good));
  // Returns a copy of the good icon with one little-endian field overwritten, so each case starts
  // from a file known to decode and breaks one thing. Pass 2 for 16-bit fields, or the
  // neighbouring field is overwritten too.
  const auto with = [&](size_t at, uint32_t value, int bytes = 4) {
    std::vector<uint8_t> f = good;
    for (int k = 0; k < bytes; ++k) f[at + k] = static_cast<uint8_t>(value >> (8 * k));
    return f;
  };
  // Keeps the header and directory entry, then puts a PNG signature and four zero bytes in place
  // of the bitmap; the entry's size becomes 12 to match.
  std::vector<uint8_t> png = good;
  png.resize(22);
  png.insert(png.end(), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0});
  Set32(png, 14, 12);
  using enum ImageErrorKind;
  // Offsets of the form 22 + n are fields of the bitmap header. Height 1 is refused because the
  // field counts colour and mask rows together, and half of 1 leaves no rows. "Mask missing" also
  // corrects the entry's size, so the fault met is too few pixel bytes and not an image running
  // past the end of the file.
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    ImageErrorKind kind;
  } cases[] = {
      {"empty", {}, Truncated},
      {"cursor", with(2, 2, 2), Unsupported},
      {"unknown type", with(2, 3, 2), Corrupt},
      {"reserved word", with(0, 1, 2), Corrupt},
      {"no images", with(4, 0, 2), Corrupt},
      {"directory past the end", with(4, 200, 2), Truncated},
      {"image past the end", with(14, 100000), Truncated},
      {"offset past the end", with(18, 100000), Truncated},
      {"png without a decoder", png, Unsupported},
      {"short header", with(22, 20), Corrupt},
      {"header past the image", with(22, 200), Truncated},
      {"compressed", with(22 + 16, 1), Unsupported},
      {"zero width", with(22 + 4, 0), Corrupt},
      {"height 1 (no rows)", with(22 + 8, 1), Corrupt},
      {"bit count 7", with(22 + 14, 7, 2), Corrupt},
      {"colour count 300", with(22 + 32, 300), Corrupt},
      {"huge", [&] { auto f = with(22 + 4, 0x7FFFFFFF); Set32(f, 22 + 8, 0x7FFFFFFE); return f; }(), TooLarge},
      {"mask missing", [&] { auto f = good; f.resize(f.size() - 4); Set32(f, 14, static_cast<uint32_t>(f.size() - 22)); return f; }(), Truncated},
  };
  for (const auto& c : cases) {
    try {
      ReadIcoPicture(c.file);
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const ImageError& e) {
      // The text is the same for every refusal; only the kind tells callers what went wrong.
      EXPECT_STREQ(e.what(), "Icon image is not valid") << c.name;
      EXPECT_EQ(e.kind(), c.kind) << c.name;
    }
  }
  // Within a caller's tighter limits the same 4 x 4 icon is too large, and an
  // embedded PNG's reason comes through under the icon's text.
  try {
    DecodeLimits tight;
    // At 32 bits a pixel, 4 x 4 pixels take 64 bytes, well over 16.
    tight.maxPictureBytes = 16;
    ReadIcoPicture(good, {}, tight);
    ADD_FAILURE() << "decoded past the limits";
  } catch (const ImageError& e) {
    EXPECT_EQ(e.kind(), TooLarge);
  }
  std::vector<uint8_t> withPng = png;
  // Just the 8 signature bytes remain, which is enough for the reader to call the decoder.
  withPng.resize(22 + 8);
  Set32(withPng, 14, 8);
  try {
    // The stub's kind must come through while its own text, "cut", is replaced.
    ReadIcoPicture(withPng, [](std::span<const uint8_t>) -> Bitmap { throw ImageError(ImageErrorKind::Truncated, "cut"); });
    ADD_FAILURE() << "decoded";
  } catch (const ImageError& e) {
    EXPECT_STREQ(e.what(), "Icon image is not valid");
    EXPECT_EQ(e.kind(), Truncated);
  }
}

TEST(IcoWriter, LayoutOfA300By200Picture) {
  Bitmap b(300, 200, PixelLayout::Bits24);
  b.fill(Rgb{0, 128, 0});
  const std::vector<uint8_t> f = EncodeIco(b);
  const size_t colorStride = 152, maskStride = 40;  // 300 pixels at 4 and 1 bits, padded to 4 bytes
  // Bitmap header, 16 table entries of 4 bytes, then both sets of rows: 104 + 192 * 200 = 38504.
  const size_t imageBytes = 40 + 64 + (colorStride + maskStride) * 200;
  ASSERT_EQ(f.size(), 22 + imageBytes);
  EXPECT_EQ(U16(f, 0), 0);
  EXPECT_EQ(U16(f, 2), 1);
  EXPECT_EQ(U16(f, 4), 1);
  EXPECT_EQ(f[6], 0);  // 256 and more: the bitmap header holds the width
  EXPECT_EQ(f[7], 200);
  EXPECT_EQ(U16(f, 8), 4);
  EXPECT_EQ(U16(f, 10), 0);
  EXPECT_EQ(U16(f, 12), 0);
  EXPECT_EQ(U32(f, 14), imageBytes);
  EXPECT_EQ(U32(f, 18), 22u);
  EXPECT_EQ(U32(f, 22), 40u);
  EXPECT_EQ(U32(f, 26), 300u);
  // Twice the picture's height: 200 colour rows and 200 mask rows.
  EXPECT_EQ(U32(f, 30), 400u);
  EXPECT_EQ(U16(f, 36), 4);
  // The table follows the bitmap header at 22 + 40 = 62 and ends at 126, where the colour rows
  // begin.
  for (size_t k = 0; k < 16; ++k) {
    const Rgb c = StandardPalette16()[k];
    EXPECT_EQ(f[62 + 4 * k], c.b);
    EXPECT_EQ(f[62 + 4 * k + 1], c.g);
    EXPECT_EQ(f[62 + 4 * k + 2], c.r);
  }
  // Green is standard colour 2: every pixel nibble is 2; the mask is all zeros.
  EXPECT_EQ(f[126], 0x22);
  // A row uses 150 of its 152 bytes, so the last byte holding pixels is 3 before the end of the
  // colour rows.
  EXPECT_EQ(f[126 + colorStride * 200 - 3], 0x22);
  EXPECT_EQ(f[126 + colorStride * 200], 0);
}

// Sides of 256 and more are 0 in the directory; readers take the true size
// from the bitmap header.  (Debian's ImageMagick 6 is no help here: it reads
// at most 256 x 256 from a bitmap-stored entry, whatever its header says.)
TEST(IcoWriter, LargePicturesReadBackAtTheirSize) {
  // The large sides also show that the byte isn't simply cut down: 300 would leave 44 and 800
  // would leave 32, yet both must be 0. At 255 the true size still fits.
  const struct {
    int width, height;
    uint8_t directoryWidth, directoryHeight;
  } cases[] = {{255, 256, 255, 0}, {800, 590, 0, 0}, {300, 17, 0, 17}};
  test::TempDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    Bitmap b(c.width, c.height, PixelLayout::Bits24);
    // Blocks of 7 x 5 pixels in standard colours only, so the writer's 4-bit conversion loses
    // nothing and the pictures can be compared exactly.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) b.setPixel(x, y, StandardPalette16()[static_cast<size_t>((x / 7 + y / 5) % 16)]);
    const std::vector<uint8_t> file = EncodeIco(b);
    EXPECT_EQ(file[6], c.directoryWidth);
    EXPECT_EQ(file[7], c.directoryHeight);
    EXPECT_EQ(U32(file, 26), static_cast<uint32_t>(c.width));
    EXPECT_EQ(U32(file, 30), static_cast<uint32_t>(2 * c.height));
    EXPECT_TRUE(test::SamePixels(b, ReadIcoPicture(file)));

    if (c.width != 800) continue;  // one case is enough for the outside readers
    const test::fs::path ico = tmp / "big.ico";
    test::WriteFileBytes(ico, file);
    if (test::HaveCommand("icotool")) {
      const test::fs::path out = tmp / ("icotool-" + std::to_string(c.width));
      test::fs::create_directories(out);
      // Fatal, since the loop below needs the files that icotool extracts.
      ASSERT_EQ(test::RunCommand("icotool -x -o " + test::ShellQuote(out.string()) + " " + test::ShellQuote(ico.string())), 0);
      int extracted = 0;
      for (const auto& e : test::fs::directory_iterator(out)) {
        ++extracted;
        if (!test::PillowPython().empty()) EXPECT_TRUE(test::SamePixels(b, test::DecodeWithPillow(e.path(), true)));
      }
      // Catches an empty directory, for which the loop above would compare nothing.
      EXPECT_EQ(extracted, 1);
    }
    if (!test::PillowPython().empty()) EXPECT_TRUE(test::SamePixels(b, test::DecodeWithPillow(ico, true)));
  }
}

TEST(IcoWriter, OnlyWhitePixelsAreMasked) {
  Bitmap white(40, 3, PixelLayout::Bits24);
  white.fill(kWhite);
  std::vector<uint8_t> f = EncodeIco(white);
  // The colour rows need no padding, as 20 is a multiple of 4.
  const size_t maskAt = 22 + 40 + 64 + 20 * 3;  // 40 pixels at 4 bits: 20 bytes a row
  for (size_t row = 0; row < 3; ++row) {
    // 40 mask bits fill 5 bytes, padded to 8, so rows are 8 apart; the 3 padding bytes are left
    // unchecked.
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(f[maskAt + 8 * row + k], 0xFF) << row;
  }

  Bitmap mixed(2, 1, PixelLayout::Bits24);
  mixed.setPixel(0, 0, kWhite);
  // One step from white in a single channel must stay unmasked: the mask follows exact white in
  // the source.
  mixed.setPixel(1, 0, Rgb{254, 255, 255});
  f = EncodeIco(mixed);
  // The one colour row takes 4 bytes, so the mask starts right after it. 0x80 marks pixel 0 alone.
  EXPECT_EQ(f[22 + 40 + 64 + 4], 0x80);
  // A picture without pixels is refused with an exception instead of giving an empty icon.
  EXPECT_THROW(EncodeIco(Bitmap()), ImageError);
}

// A picture of colours near and off the standard ones, read back by us, by
// ImageMagick and by Pillow: each shows the nearest standard colour.
TEST(IcoWriter, IndependentReadersSeeTheNearestStandardColours) {
  Bitmap b(37, 21, PixelLayout::Bits24);
  // The peaks are 252, 240 and 224, so the gradients never wrap.
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      b.setPixel(x, y, Rgb{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 12), static_cast<uint8_t>((x + y) * 4)});
  // One white pixel puts a masked pixel among the unmasked ones, and each reader has to show it as
  // white.
  b.setPixel(3, 3, kWhite);
  // The expected picture comes from the project's own converter, so the writer must pick the same
  // nearest colours as ConvertedCopy does.
  Bitmap expected = ConvertedCopy(b, PixelLayout::Bits4);
  const std::vector<uint8_t> file = EncodeIco(b);
  EXPECT_TRUE(test::SamePixels(expected, ReadIcoPicture(file)));

  test::TempDir tmp;
  test::WriteFileBytes(tmp / "out.ico", file);
  // Outside readers are optional: a machine without them still runs the comparison with our own
  // reader.
  if (test::HaveCommand("convert")) {
    EXPECT_TRUE(test::SamePixels(expected, test::DecodeWithImageMagick(tmp / "out.ico")));
  }
  if (!test::PillowPython().empty()) {
    EXPECT_TRUE(test::SamePixels(expected, test::DecodeWithPillow(tmp / "out.ico", true)));
  }
}

}  // namespace
}  // namespace dravonel
