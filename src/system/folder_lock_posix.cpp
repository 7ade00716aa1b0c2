#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "system/folder_lock.hpp"

namespace marovane {
namespace {

std::string error_text(int code) { return std::system_category().message(code); }

}  // namespace

Result<std::optional<FolderLock>> FolderLock::try_take(const std::filesystem::path& lock_file) {
  // The holder removes the file before it lets go, so a lock taken on a file
  // that is no longer the one at the path is worthless: open it again.
  for (;;) {
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      return Failure{error_text(errno)};
    }
    int rc = 0;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) {
        return std::optional<FolderLock>();
      }
      return Failure{error_text(error)};
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::lstat(lock_file.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return std::optional<FolderLock>(FolderLock(lock_file, fd));
    }
    ::close(fd);
  }
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

FolderLock::~FolderLock() {
  if (fd_ >= 0) {
    ::unlink(path_.c_str());
    ::close(fd_);
  }
}

}  // namespace marovane
