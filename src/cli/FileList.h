#pragma once
// --files-from: lists of input paths too long for a command line.

#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace dravonel::cli {

// The paths of a list: one a line, or with `nulSeparated` separated by NUL
// bytes as `find -print0` writes them (so names may hold newlines).  Empty
// entries are left out; nothing else is trimmed, since spaces are part of names.
std::vector<std::string> SplitFileList(std::string_view text, bool nulSeparated);

// Reads and splits the list in `file`, or in `in` for "-".  Throws UsageError
// when the file cannot be read.
std::vector<std::string> ReadFileList(const std::string& file, bool nulSeparated, std::istream& in);

}  // namespace dravonel::cli
