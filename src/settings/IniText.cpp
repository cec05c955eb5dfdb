#include "settings/IniText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "settings/SettingsFiles.h"

namespace dravonel::ini {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string SingleLine(std::string_view value) {
  return std::string(Trim(value.substr(0, value.find_first_of("\r\n"))));
}

bool ParseBool(std::string_view text, bool& value) {
  for (std::string_view yes : {"true", "1", "on", "yes"}) {
    if (EqualNoCase(text, yes)) return value = true, true;
  }
  for (std::string_view no : {"false", "0", "off", "no"}) {
    if (EqualNoCase(text, no)) return value = false, true;
  }
  return false;
}

void ForEachValue(std::string_view text,
                  const std::function<void(std::string_view section, std::string_view name, std::string_view value)>& take) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string_view section;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      section = line.back() == ']' ? Trim(line.substr(1, line.size() - 2)) : std::string_view{};
      continue;
    }
    const size_t eq = line.find('=');
    if (section.empty() || eq == std::string_view::npos) continue;
    take(section, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
}

SmallFile ReadSmallFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
  SmallFile result;
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return result;
  auto fail = [&](int error) {
    result.status = SmallFileStatus::Unreadable;
    result.reason = DescribeFileError(error);
    result.text.clear();
    return result;
  };
  // Non-blocking: should a FIFO take the file's place after the check, opening it must not wait.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return result;
  }
  // One byte past the limit tells a file that grew since it was measured.
  const size_t room = static_cast<size_t>(maxBytes) + 1;
  result.text.resize(std::min<std::uintmax_t>(room, static_cast<std::uintmax_t>(info.st_size) + 1));
  size_t done = 0;
  while (true) {
    if (done == result.text.size()) {
      if (done >= room) break;
      result.text.resize(std::min(room, done * 2 + 64));
    }
    const ssize_t n = ::read(fd, result.text.data() + done, result.text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return fail(error);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done > maxBytes) {
    result.status = SmallFileStatus::TooLarge;
    result.text.clear();
    return result;
  }
  result.text.resize(done);
  result.status = SmallFileStatus::Read;
  return result;
}

void ReplaceFile(const std::filesystem::path& file, const std::filesystem::path& temp, std::string_view text) {
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw SettingsFileError(DescribeFileError(errno, /*creating=*/true));
  int failure = 0;
  size_t done = 0;
  while (done < text.size() && failure == 0) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failure = n < 0 ? errno : ENOSPC;
    else done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure == 0 && ::rename(temp.c_str(), file.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temp.c_str());
    throw SettingsFileError(DescribeFileError(failure));
  }
}

}  // namespace dravonel::ini
