#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ByteCursor.h"
#include "platform/CheckedSize.h"
#include "platform/DecodeLimits.h"
#include "platform/ImageError.h"

namespace dravonel {
namespace {

constexpr const char* kText = "bad file";

ImageErrorKind KindOf(auto&& action) {
  try {
    action();
  } catch (const ImageError& e) {
    EXPECT_STREQ(e.what(), kText);
    return e.kind();
  }
  ADD_FAILURE() << "no ImageError";
  return ImageErrorKind::Corrupt;
}

TEST(ByteCursor, ReadsBothByteOrdersAndStopsAtTheEnd) {
  const std::vector<uint8_t> bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  ByteCursor le(bytes, ByteOrder::Little, kText);
  EXPECT_EQ(le.u8(), 0x01);
  EXPECT_EQ(le.u16(), 0x0302);
  EXPECT_EQ(le.u32(), 0x07060504u);
  EXPECT_TRUE(le.atEnd());
  EXPECT_EQ(KindOf([&] { le.u8(); }), ImageErrorKind::Truncated);

  ByteCursor be(bytes, ByteOrder::Big, kText);
  EXPECT_EQ(be.u16(), 0x0102);
  EXPECT_EQ(be.u32(), 0x03040506u);
  // A read that does not fit leaves the position where it was.
  EXPECT_EQ(KindOf([&] { be.u16(); }), ImageErrorKind::Truncated);
  EXPECT_EQ(be.position(), 6u);
  EXPECT_EQ(be.u8(), 0x07);

  const std::vector<uint8_t> signedBytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  ByteCursor signedLe(signedBytes, ByteOrder::Little, kText);
  EXPECT_EQ(signedLe.i32(), -2);
  EXPECT_EQ(signedLe.i16(), 0x7FFF);
}

TEST(ByteCursor, SeeksSkipsAndSubRangesAreBounded) {
  const std::vector<uint8_t> bytes(10, 0xAB);
  ByteCursor c(bytes, ByteOrder::Big, kText);
  c.seek(10);  // the end itself is a position
  EXPECT_TRUE(c.atEnd());
  EXPECT_EQ(KindOf([&] { c.seek(11); }), ImageErrorKind::Truncated);
  c.seek(2);
  EXPECT_EQ(KindOf([&] { c.skip(UINT64_MAX); }), ImageErrorKind::Truncated);
  EXPECT_EQ(KindOf([&] { c.bytes(9); }), ImageErrorKind::Truncated);
  ByteCursor inner = c.sub(4);
  EXPECT_EQ(c.position(), 6u);
  EXPECT_EQ(inner.size(), 4u);
  EXPECT_EQ(inner.u32(), 0xABABABABu);
  EXPECT_EQ(KindOf([&] { inner.u8(); }), ImageErrorKind::Truncated);
  EXPECT_EQ(KindOf([&] { c.u32At(7); }), ImageErrorKind::Truncated);
  EXPECT_EQ(KindOf([&] { c.bytesAt(UINT64_MAX - 1, 4); }), ImageErrorKind::Truncated);
  EXPECT_EQ(c.u16At(8), 0xABAB);
  EXPECT_EQ(KindOf([&] { c.fail(ImageErrorKind::Unsupported); }), ImageErrorKind::Unsupported);
}

TEST(CheckedSize, SaturatesInsteadOfWrapping) {
  struct Case {
    uint64_t got, want;
  } cases[] = {
      {SaturatingMul(uint64_t{1} << 32, uint64_t{1} << 32), kSaturatedSize},
      {SaturatingMul(0, kSaturatedSize), 0},
      {SaturatingMul(3, 5, 7), 105},
      {SaturatingAdd(kSaturatedSize - 1, 2), kSaturatedSize},
      {BitsToBytes(9, 1), 2},
      {BitsToBytes(kSaturatedSize, 2), kSaturatedSize},
      {PaddedRowBytes(5, 24, 4), 16},
      {PaddedRowBytes(33, 1, 4), 8},
      {PaddedRowBytes(3, 8, 1), 3},
      {PaddedRowBytes(kSaturatedSize / 4, 8, 4), kSaturatedSize},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_TRUE(RangeInside(6, 4, 10));
  EXPECT_FALSE(RangeInside(7, 4, 10));
  EXPECT_FALSE(RangeInside(11, 0, 10));
  EXPECT_FALSE(RangeInside(8, kSaturatedSize, 10));
}

TEST(DecodeLimits, CountsThePictureInTheWorkingLayout) {
  // The 16-bit TGA bomb: 1.99 GiB in its own layout, 2.97 GiB as 24-bit rows.
  EXPECT_LT(PictureBytes(41792, 25443, PixelLayout::Bits15), kMaxBitmapBytes);
  EXPECT_GT(WorkingPictureBytes(41792, 25443, PixelLayout::Bits15), kMaxBitmapBytes);
  EXPECT_EQ(WorkingPictureBytes(3, 2, PixelLayout::Bits1), 2u * 12u);
  EXPECT_EQ(WorkingPictureBytes(3, 2, PixelLayout::Bits32), 2u * 12u);
  EXPECT_EQ(PictureBytes(-1, 2, PixelLayout::Bits8), kSaturatedSize);

  const DecodeLimits standard;
  EXPECT_EQ(KindOf([&] { standard.CheckPicture(41792, 25443, PixelLayout::Bits15, kText); }),
            ImageErrorKind::TooLarge);
  EXPECT_EQ(KindOf([&] { standard.CheckPicture(int64_t{1} << 31, 1, PixelLayout::Bits1, kText); }),
            ImageErrorKind::TooLarge);
  EXPECT_EQ(KindOf([&] { standard.CheckPicture(-5, 1, PixelLayout::Bits8, kText); }), ImageErrorKind::Corrupt);
  EXPECT_NO_THROW(standard.CheckPicture(0, 0, PixelLayout::Bits24, kText));
  EXPECT_NO_THROW(standard.CheckPicture(16384, 16384, PixelLayout::Bits32, kText));

  const DecodeLimits small{.maxPictureBytes = 1000, .maxScratchBytes = 10};
  EXPECT_NO_THROW(small.CheckPicture(16, 16, PixelLayout::Bits1, kText));  // 768 bytes at 24 bits
  EXPECT_EQ(KindOf([&] { small.CheckPicture(20, 20, PixelLayout::Bits1, kText); }), ImageErrorKind::TooLarge);
  EXPECT_NO_THROW(small.CheckScratch(10, kText));
  EXPECT_EQ(KindOf([&] { small.CheckScratch(11, kText); }), ImageErrorKind::TooLarge);
}

TEST(ImageError, OneArgumentFormIsCorrupt) {
  const ImageError plain("x");
  EXPECT_EQ(plain.kind(), ImageErrorKind::Corrupt);
  EXPECT_STREQ(plain.what(), "x");
  EXPECT_EQ(ImageError(ImageErrorKind::Unsupported, "y").kind(), ImageErrorKind::Unsupported);
}

}  // namespace
}  // namespace dravonel
