// Work ahead bounded by memory: what fits goes side by side, a large picture
// waits for the others, and one picture alone always goes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "batch/FileSteps.h"
#include "batch/MemoryGate.h"
#include "formats/JpegWriter.h"
#include "formats/PngWriter.h"
#include "platform/BmpCodec.h"

namespace dravonel::test {
namespace {

using namespace std::chrono_literals;

TEST(MemoryGate, ALargePictureWaitsUntilTheOthersAreDone) {
  MemoryGate gate(100);
  MemoryGate::Permit a = gate.Acquire(40);
  MemoryGate::Permit b = gate.Acquire(50);  // fits beside a
  EXPECT_EQ(gate.InUse(), 90u);
  std::atomic<bool> started{false};
  std::thread large([&] {
    MemoryGate::Permit c = gate.Acquire(500);  // more than the budget: alone
    started = true;
    EXPECT_EQ(gate.InUse(), 500u);
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(started);
  a.Release();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(started);  // b still holds its part
  b.Resize(10);           // known better after decoding: still held
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(started);
  b = MemoryGate::Permit();
  large.join();
  EXPECT_TRUE(started);
  EXPECT_EQ(gate.InUse(), 0u);
}

// The sizes the headers give, as the pictures are, without decoding them.
TEST(MemoryGate, EstimatesFromTheHeaders) {
  Bitmap picture(300, 200, PixelLayout::Bits24);
  auto source = [](const char* extension, std::vector<uint8_t> bytes) {
    return LoadedSource(extension, std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
  };
  const uint64_t full = 300 * 200 * 4 * 3;
  EXPECT_EQ(EstimateWorkBytes(source(".jpg", EncodeJpeg(picture, 80)), {}), full);
  EXPECT_EQ(EstimateWorkBytes(source(".png", EncodePng(picture, 6, false)), {}), full);
  EXPECT_EQ(EstimateWorkBytes(source(".bmp", EncodeBmp(picture, false)), {}), full);
  LoadPlan quarter;
  quarter.decode.scaleDenominator = 4;
  EXPECT_EQ(EstimateWorkBytes(source(".jpg", EncodeJpeg(picture, 80)), quarter), 75u * 50 * 4 * 3);
  EXPECT_EQ(EstimateWorkBytes(source(".png", {0x89, 'P', 'N', 'G'}), {}), 0u);  // cut short: unknown
  EXPECT_EQ(PictureWorkBytes(picture), picture.byteSize() * 3);
}

}  // namespace
}  // namespace dravonel::test
