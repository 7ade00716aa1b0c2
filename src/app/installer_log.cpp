#include "app/installer_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace marovane {

namespace {

// The text with every control character written as "\xNN".
std::string escape_controls(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      escaped += "\\x";
      escaped.push_back(HEX[byte >> 4]);
      escaped.push_back(HEX[byte & 0xf]);
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

}  // namespace

std::optional<std::filesystem::path> InstallerLog::default_path() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(home) / "Library/Logs/Marovane/installer.log";
}

InstallerLog InstallerLog::open() {
  const std::optional<std::filesystem::path> path = default_path();
  return path ? open_at(*path) : InstallerLog();
}

InstallerLog InstallerLog::open_at(const std::filesystem::path& file) {
  std::error_code error;
  // Permission bits 0777 before the umask, as the system's defaults give.
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) {
    return InstallerLog();
  }
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  return fd.is_open() ? InstallerLog(std::move(fd)) : InstallerLog();
}

InstallerLog::InstallerLog(InstallerLog&& other) noexcept : fd_(std::move(other.fd_)) {}

void InstallerLog::line(std::string_view text) {
  if (!fd_.is_open()) {
    return;
  }
  std::string whole = escape_controls(text);
  whole.push_back('\n');
  std::lock_guard lock(mutex_);
  (void)write_all(fd_.get(), whole);  // a failed write loses the line
}

}  // namespace marovane
