#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dravonel {

// Reads a whole file.  Throws ImageError("Cannot open file <path>") when it
// cannot be opened or read.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

}  // namespace dravonel
