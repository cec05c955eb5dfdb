#include "imaging/Kernels.h"

#include <cmath>
#include <numbers>

// A fused multiply-add would skip the roundings the weights depend on.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace dravonel {

namespace {

inline double Magnitude(float x) { return x < 0 ? -static_cast<double>(x) : static_cast<double>(x); }

// sin(p) / p with p = pi * y rounded to float; 1 at 0.
double Sinc(double y) {
  if (y == 0) return 1.0;
  const double p = static_cast<float>(std::numbers::pi * y);
  return std::sin(p) / p;
}

}  // namespace

float BoxKernel(float x) {
  // Open on the left, closed on the right: a position halfway between two
  // pixels takes exactly one of them.
  return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f;
}

float TriangleKernel(float x) {
  const double t = Magnitude(x);
  return t < 1.0 ? static_cast<float>(1.0 - t) : 0.0f;
}

float HermiteKernel(float x) {
  const double t = Magnitude(x);
  return t < 1.0 ? static_cast<float>((2.0 * t - 3.0) * (t * t) + 1.0) : 0.0f;
}

float BellKernel(float x) {
  const double t = Magnitude(x);
  if (t < 0.5) return static_cast<float>(0.75 - t * t);
  if (t < 1.5) {
    const double u = static_cast<float>(t - 1.5);
    return static_cast<float>(0.5 * u * u);
  }
  return 0.0f;
}

float BSplineKernel(float x) {
  const double t = Magnitude(x);
  if (t < 1.0) {
    const double s = static_cast<float>(t * t);
    return static_cast<float>(0.5 * s * t - s + 2.0 / 3.0);
  }
  if (t < 2.0) {
    const double u = static_cast<float>(2.0 - t);
    return static_cast<float>(u * u * u / 6.0);
  }
  return 0.0f;
}

float Lanczos3Kernel(float x) {
  const double t = Magnitude(x);
  if (t < 3.0) {
    const double first = static_cast<float>(Sinc(t));
    const double third = static_cast<float>(t / 3.0);
    return static_cast<float>(first * Sinc(third));
  }
  return 0.0f;
}

float MitchellKernel(float x) {
  const double t = Magnitude(x);
  const double s = static_cast<float>(t * t);
  double numerator;
  if (t < 1.0) {
    numerator = 7.0 * t * s - 12.0 * s + 16.0 / 3.0;
  } else if (t < 2.0) {
    numerator = -7.0 / 3.0 * t * s + 12.0 * s - 20.0 * t + 32.0 / 3.0;
  } else {
    return 0.0f;
  }
  return static_cast<float>(static_cast<double>(static_cast<float>(numerator)) / 6.0);
}

const std::array<Kernel, 7>& FilterTable() {
  static const std::array<Kernel, 7> table = {{
      {"Box", &BoxKernel, 0.5f},
      {"Triangle", &TriangleKernel, 1.0f},
      {"Hermite", &HermiteKernel, 1.0f},
      {"Bell", &BellKernel, 1.5f},
      {"B-Spline", &BSplineKernel, 2.0f},
      {"Lanczos3", &Lanczos3Kernel, 3.0f},
      {"Mitchell", &MitchellKernel, 2.0f},
  }};
  return table;
}

std::optional<Kernel> KernelFor(ResampleFilter filter) {
  const auto& table = FilterTable();
  switch (filter) {
    case ResampleFilter::Box: return table[0];
    case ResampleFilter::Hermite: return table[2];
    case ResampleFilter::Triangle: return table[1];
    case ResampleFilter::Bell: return table[3];
    case ResampleFilter::BSpline: return table[4];
    case ResampleFilter::Lanczos3: return table[5];
    case ResampleFilter::Mitchell: return table[6];
    case ResampleFilter::NoFilter: break;
  }
  return std::nullopt;
}

}  // namespace dravonel
