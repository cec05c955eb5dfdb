#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace dravonel {

// Writing an output failed; the text names the file and the reason.
class OutputWriteError : public std::runtime_error {
 public:
  explicit OutputWriteError(const std::string& what) : std::runtime_error(what) {}
};

// Writes `bytes` to `path` through a temporary file in the same folder that is
// renamed over the target only when complete, so a failed write leaves no
// partial file and destroys no existing one.
void WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace dravonel
