/*
 * Writes a complete byte buffer to its target path and can then set the output's modification
 * time. WriteOutputFile fills an unnamed file and links it to the target; if the target exists, it
 * links a temporary name and renames that over it. Where unnamed files or /proc are not available,
 * it falls back on mkstemp and a rename. Temporary names are listed in gPending, which
 * RemovePendingOutputTemporaries walks.
 */
#include "batch/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <vector>

#include "formats/PhotoMetadata.h"

namespace dravonel {

namespace {

// The umask belongs to the whole process, so the static initialiser limits the swap to one call. A
// umask of 022 gives 0644.
mode_t NewFileMode() {
  // umask can only be read by setting it; do that once.
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

[[noreturn]] void Fail(const std::string& path, int err) {
  throw OutputWriteError(path, std::strerror(err));
}

// Temporary files that have a name right now, for a signal handler to remove.
std::array<std::atomic<char*>, 16> gPending{};

// Lists a temporary name for as long as it exists.
class PendingName {
 public:
  explicit PendingName(const std::string& name) : name_(name.begin(), name.end()) {
    name_.push_back('\0');
    for (auto& slot : gPending) {
      char* expected = nullptr;
      // The exchange succeeds only on an empty slot, so two threads cannot take the same one. With
      // all 16 taken, the name stays unlisted and the write goes on.
      if (slot.compare_exchange_strong(expected, name_.data())) {
        slot_ = &slot;
        break;
      }
    }
  }
  ~PendingName() {
    if (slot_) slot_->store(nullptr);
  }
  PendingName(const PendingName&) = delete;
  PendingName& operator=(const PendingName&) = delete;

 private:
  std::vector<char> name_;
  std::atomic<char*>* slot_ = nullptr;
};

std::string TemporaryName(const std::string& folder) {
  // The random start keeps processes from counting through the same names, and the odd step runs
  // through every unsigned value before one repeats.
  static std::atomic<unsigned> counter{std::random_device{}()};
  char buf[32];
  std::snprintf(buf, sizeof buf, "/.dravonel-%08x", counter.fetch_add(0x9E3779B9u));
  return folder + buf;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes, int& err) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from `done`; a call interrupted
    // by a signal is simply repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The classic way, for file systems without unnamed files.
void WriteThroughNamedTemporary(const std::string& path, std::span<const uint8_t> bytes) {
  std::string tmpl = FolderOf(path) + "/.dravonel-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) Fail(path, errno);
  const std::string tmp(name.data());
  PendingName pending(tmp);
  int err = 0;
  // mkstemp creates the file readable by its owner alone, so the usual mode has to be set before
  // the rename.
  if (!WriteAll(fd, bytes, err) || ::fchmod(fd, NewFileMode()) != 0) {
    // If err is still 0, the bytes were written and fchmod failed, so errno is its own.
    if (err == 0) err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    Fail(path, err);
  }
  if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    // Saved first, because unlink may change errno.
    err = errno;
    ::unlink(tmp.c_str());
    Fail(path, err);
  }
}

}  // namespace

void RemovePendingOutputTemporaries() {
  for (auto& slot : gPending) {
    if (const char* name = slot.load()) ::unlink(name);
  }
}

void WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes) {
  const std::string folder = FolderOf(path);
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, NewFileMode());
  if (fd < 0) {
    // These errors mean that the kernel or file system does not offer O_TMPFILE; others, such as a
    // missing folder, would stop the named way too.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return WriteThroughNamedTemporary(path, bytes);
    Fail(path, errno);
  }
  int err = 0;
  if (!WriteAll(fd, bytes, err) || ::fchmod(fd, NewFileMode()) != 0) {
    if (err == 0) err = errno;
    ::close(fd);
    Fail(path, err);
  }
  // The entry in /proc is a symbolic link to the open file, which is why linkat needs
  // AT_SYMLINK_FOLLOW.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // A new file gets its name at once; an existing one is replaced by a rename,
  // so that a reader never sees it partly written.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    // close can report a late write error; the name was created just above, so removing it
    // destroys no earlier file.
    if (::close(fd) != 0) {
      err = errno;
      ::unlink(path.c_str());
      Fail(path, err);
    }
    return;
  }
  // linkat does not replace an existing name, so EEXIST means that the target is there and the
  // rename below is needed.
  if (errno != EEXIST) {
    err = errno;
    ::close(fd);
    if (err == ENOENT) return WriteThroughNamedTemporary(path, bytes);  // no /proc
    Fail(path, err);
  }
  for (int attempt = 0;; ++attempt) {
    const std::string tmp = TemporaryName(folder);
    PendingName pending(tmp);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      // A taken temporary name leads to another try with the next one; the 101st collision is an
      // error.
      if (errno == EEXIST && attempt < 100) continue;
      err = errno;
      ::close(fd);
      Fail(path, err);
    }
    if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
      err = errno;
      ::unlink(tmp.c_str());
      Fail(path, err);
    }
    return;
  }
}

bool KeepSourceDate(const std::string& source, const std::string& output, const std::vector<uint8_t>* exifFrom) {
  std::optional<CalendarTime> capture;
  if (exifFrom) capture = ReadPhotoFacts(*exifFrom).captureTime;
  struct timespec times[2];
  if (capture) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so May 2024 is 124 and 4.
    local.tm_year = capture->year - 1900;
    local.tm_mon = capture->month - 1;
    local.tm_mday = capture->day;
    local.tm_hour = capture->hour;
    local.tm_min = capture->minute;
    local.tm_sec = capture->second;
    local.tm_isdst = -1;  // the zone's own rule for that day
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1)) return false;
    times[1] = {seconds, 0};
  } else {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) return false;
    times[1] = info.st_mtim;
  }
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time is the reader's business
  return ::utimensat(AT_FDCWD, output.c_str(), times, 0) == 0;
}

}  // namespace dravonel
