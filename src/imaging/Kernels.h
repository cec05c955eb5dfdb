#pragma once
// Reconstruction kernels of the resampler and the user's filter choice.

#include <array>
#include <cstdint>
#include <optional>

#include "platform/ListChoices.h"

namespace dravonel {

// Weight of a source pixel at signed distance x (in source pixels).
using KernelFunction = float (*)(float x);

struct Kernel {
  const char* name;
  KernelFunction function;
  float support;  // the weight is 0 at and beyond this distance (Box: beyond it)
};

// The kernels compute in double and round to float exactly where the listed
// weights depend on it, so the resampler's output is reproducible bit for bit.
float BoxKernel(float x);
float TriangleKernel(float x);
float HermiteKernel(float x);
float BellKernel(float x);
float BSplineKernel(float x);
float Lanczos3Kernel(float x);
float MitchellKernel(float x);

// Box, Triangle, Hermite, Bell, B-Spline, Lanczos3, Mitchell, in this order.
const std::array<Kernel, 7>& FilterTable();

inline constexpr ResampleFilter kDefaultResampleFilter = ResampleFilter::Mitchell;

// The kernel a filter item runs; no kernel for NoFilter, whose resize is a
// plain stretched copy.  Every item runs the kernel it is named after.
std::optional<Kernel> KernelFor(ResampleFilter filter);

}  // namespace dravonel
