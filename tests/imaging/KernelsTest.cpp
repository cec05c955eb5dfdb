#include "imaging/Kernels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dravonel {
namespace {

TEST(Kernels, ReferenceValues) {
  struct Case {
    KernelFunction kernel;
    float x;
    float expected;
  };
  const Case cases[] = {
      {BoxKernel, 0.0f, 1.0f},
      {TriangleKernel, 0.25f, 0.75f},
      {HermiteKernel, 0.5f, 0.5f},
      {BellKernel, 0.0f, 0.75f},
      {BellKernel, 0.5f, 0.5f},
      {BellKernel, 1.0f, 0.125f},
      {BSplineKernel, 0.0f, static_cast<float>(2.0 / 3.0)},
      {BSplineKernel, 1.0f, static_cast<float>(1.0 / 6.0)},
      {MitchellKernel, 0.0f, static_cast<float>(8.0 / 9.0)},
      {MitchellKernel, 1.0f, static_cast<float>(1.0 / 18.0)},
      {Lanczos3Kernel, 0.0f, 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.kernel(c.x), c.expected) << "x = " << c.x;
    EXPECT_EQ(c.kernel(-c.x), c.expected) << "x = " << -c.x;  // every kernel is even there
  }
}

TEST(Kernels, ZeroAtTheSupportAndBeyond) {
  for (const Kernel& k : FilterTable()) {
    if (k.function == BoxKernel) continue;
    for (float x : {k.support, -k.support, k.support + 0.25f, -k.support - 7.0f}) {
      EXPECT_EQ(k.function(x), 0.0f) << k.name << " at " << x;
    }
    const float inside = std::nextafter(k.support, 0.0f);
    EXPECT_EQ(k.function(inside), k.function(-inside)) << k.name;
  }
  // Open on the left, closed on the right.
  EXPECT_EQ(BoxKernel(0.5f), 1.0f);
  EXPECT_EQ(BoxKernel(-0.5f), 0.0f);
  EXPECT_EQ(BoxKernel(std::nextafter(-0.5f, 0.0f)), 1.0f);
  EXPECT_EQ(BoxKernel(std::nextafter(0.5f, 1.0f)), 0.0f);
}

TEST(Kernels, LanczosKeepsTinyWeightsAtWholeDistances) {
  for (float x : {1.0f, 2.0f, -1.0f, -2.0f}) {
    const float w = Lanczos3Kernel(x);
    EXPECT_NE(w, 0.0f) << x;
    EXPECT_LT(std::fabs(w), 1e-6f) << x;
  }
  // sinc(0.5) * sinc(1/6) = (2 / pi) * (3 / pi)
  EXPECT_NEAR(Lanczos3Kernel(0.5f), 6.0 / (M_PI * M_PI), 1e-6);
  EXPECT_LT(Lanczos3Kernel(1.5f), 0.0f);  // the first negative lobe
}

TEST(Kernels, CubicsAreContinuousAtOne) {
  const float below = std::nextafter(1.0f, 0.0f);
  EXPECT_NEAR(MitchellKernel(below), MitchellKernel(1.0f), 1e-6);
  EXPECT_NEAR(BSplineKernel(below), BSplineKernel(1.0f), 1e-6);
  EXPECT_NEAR(HermiteKernel(0.25f), (2 * 0.25 - 3) * 0.0625 + 1, 1e-7);
  EXPECT_NEAR(MitchellKernel(1.5f), (-7.0 / 3 * 1.5 * 2.25 + 12 * 2.25 - 30 + 32.0 / 3) / 6, 1e-7);
  EXPECT_NEAR(BSplineKernel(1.5f), 0.125 / 6, 1e-8);
}

TEST(Kernels, FilterItemsRunTheKernelTheyName) {
  struct Case {
    ResampleFilter filter;
    KernelFunction kernel;
    float support;
  };
  const Case cases[] = {
      {ResampleFilter::Box, BoxKernel, 0.5f},           {ResampleFilter::Hermite, HermiteKernel, 1.0f},
      {ResampleFilter::Triangle, TriangleKernel, 1.0f}, {ResampleFilter::Bell, BellKernel, 1.5f},
      {ResampleFilter::BSpline, BSplineKernel, 2.0f},   {ResampleFilter::Lanczos3, Lanczos3Kernel, 3.0f},
      {ResampleFilter::Mitchell, MitchellKernel, 2.0f},
  };
  for (const auto& c : cases) {
    const auto kernel = KernelFor(c.filter);
    ASSERT_TRUE(kernel.has_value()) << static_cast<int>(c.filter);
    EXPECT_EQ(kernel->function, c.kernel) << kernel->name;
    EXPECT_EQ(kernel->support, c.support) << kernel->name;
  }
  EXPECT_FALSE(KernelFor(ResampleFilter::NoFilter).has_value());
  EXPECT_EQ(kDefaultResampleFilter, ResampleFilter::Mitchell);
}

}  // namespace
}  // namespace dravonel
