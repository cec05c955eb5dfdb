#pragma once
#include <stdexcept>

#include "settings/JobSettings.h"

namespace dravonel {

class ResizeError : public std::runtime_error {
 public:
  explicit ResizeError(const std::string& what) : std::runtime_error(what) {}
};

struct TargetSize {
  int width = 0;
  int height = 0;
};

// The target size of a width x height picture by the size rule; throws
// ResizeError for a value that is not a whole number or a zero-sized source.
// Not called for NoResize.
TargetSize ComputeTargetSize(const JobSettings& settings, int width, int height);

}  // namespace dravonel
