#include "batch/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace dravonel {

namespace {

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

}  // namespace

void WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes) {
  const mode_t mode = NewFileMode();
  std::string tmpl = FolderOf(path) + "/.dravonel-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) Fail(path, errno);
  const std::string tmp(name.data());
  auto cleanup = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    Fail(path, err);
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      cleanup(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) cleanup(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    Fail(path, err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    Fail(path, err);
  }
}

}  // namespace dravonel
