#include "app/installer_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "system/folders.hpp"

namespace marovane {

std::filesystem::path InstallerLog::default_path() {
  const char* home = std::getenv("HOME");
  const std::filesystem::path base =
      home != nullptr ? std::filesystem::path(home) : temporary_folder();
  return base / "Library/Logs/Marovane/installer.log";
}

InstallerLog InstallerLog::open() { return open_at(default_path()); }

InstallerLog InstallerLog::open_at(const std::filesystem::path& file) {
  std::error_code error;
  // Permission bits 0777 before the umask, as the system's defaults give.
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) {
    return InstallerLog();
  }
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  return fd.is_open() ? InstallerLog(std::move(fd)) : InstallerLog();
}

InstallerLog::InstallerLog(InstallerLog&& other) noexcept : fd_(std::move(other.fd_)) {}

void InstallerLog::line(std::string_view text) {
  if (!fd_.is_open()) {
    return;
  }
  std::string whole(text);
  whole.push_back('\n');
  std::lock_guard lock(mutex_);
  (void)write_all(fd_.get(), whole);  // a failed write loses the line
}

}  // namespace marovane
