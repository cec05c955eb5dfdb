#include "formats/PackBits.h"

#include <gtest/gtest.h>

#include <vector>

namespace dravonel {
namespace {

struct Result {
  bool ok;
  std::vector<uint8_t> out;
  size_t consumed;
};

Result Unpack(const std::vector<uint8_t>& in, size_t outSize) {
  // One guard byte after the output catches writes past outSize.
  std::vector<uint8_t> out(outSize + 1, 0xEE);
  const uint8_t* p = in.data();
  const bool ok = UnpackBits(p, in.data() + in.size(), out.data(), outSize);
  EXPECT_EQ(out[outSize], 0xEE) << "wrote past the output";
  out.pop_back();
  return {ok, out, static_cast<size_t>(p - in.data())};
}

TEST(PackBits, DecodesLiteralsRunsAndNoOps) {
  // The example of the format's description.
  const std::vector<uint8_t> packed{0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A, 0xFD, 0xAA, 0x03, 0x80, 0x00, 0x2A, 0x22,
                                    0xF7, 0xAA};
  const std::vector<uint8_t> expected{0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x80, 0x00,
                                      0x2A, 0x22, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  Result r = Unpack(packed, expected.size());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.consumed, packed.size());

  r = Unpack({0x80, 0x80, 0xFF, 0x07}, 2);  // -128 does nothing
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, (std::vector<uint8_t>{7, 7}));
}

TEST(PackBits, CutsRunsAtTheOutputEndAndReportsShortInput) {
  // A run of 128 and a literal of 5 into 3 bytes: cut, input consumed, nothing written beyond.
  Result r = Unpack({0x81, 0x11}, 3);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, (std::vector<uint8_t>{0x11, 0x11, 0x11}));
  EXPECT_EQ(r.consumed, 2u);
  r = Unpack({0x04, 1, 2, 3, 4, 5, 0x00, 9}, 3);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.consumed, 6u);

  EXPECT_FALSE(Unpack({}, 1).ok);
  EXPECT_FALSE(Unpack({0xFE}, 3).ok);             // run without its byte
  EXPECT_FALSE(Unpack({0x05, 1, 2}, 6).ok);        // literal cut short
  EXPECT_FALSE(Unpack({0xFF, 1, 0x80}, 4).ok);     // input ends before the output is full
}

}  // namespace
}  // namespace dravonel
