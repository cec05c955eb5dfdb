#pragma once
#include <cstdint>
#include <vector>
#include <span>
#include <stdexcept>
#include <string>

namespace dravonel {

// Writing an output failed; the text names the file and the reason.
class OutputWriteError : public std::runtime_error {
 public:
  OutputWriteError(const std::string& file, const std::string& reason)
      : std::runtime_error(file + ": " + reason), file_(file), reason_(reason) {}
  const std::string& file() const { return file_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string file_;
  std::string reason_;
};

// Writes `bytes` to `path` through a temporary file in the same folder that is
// renamed over the target only when complete, so a failed write leaves no
// partial file and destroys no existing one.  The temporary file has no name
// while it is written (O_TMPFILE) where the file system allows.
void WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes);

// Gives `output` the modification time of `source`, or with `exifFrom` (the
// source's bytes) the photo's capture time where it has one (a local calendar
// time, as cameras record it).  False when the time could not be read or set;
// the output stays as written either way.
bool KeepSourceDate(const std::string& source, const std::string& output, const std::vector<uint8_t>* exifFrom);

// Removes the named temporary files of writes under way.  Async-signal-safe:
// for a handler of SIGINT, SIGTERM and SIGHUP, before the process ends.
void RemovePendingOutputTemporaries();

}  // namespace dravonel
