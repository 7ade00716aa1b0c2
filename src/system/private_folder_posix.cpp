/*
 * Claims a new folder through mkdir, which fails on an existing name instead of reusing it, and
 * reads device and inode pairs by descriptor or by path so that callers can compare the two.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "system/private_folder.hpp"

namespace marovane {

Status make_private_folder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) {
    return Failure{std::system_category().message(errno)};
  }
  struct stat info {};
  // lstat sees a link itself, so one swapped in after mkdir is refused.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0) {
    return Failure{path.string() + " is not a private folder"};
  }
  return Ok{};
}

std::optional<FileIdentity> identity_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return FileIdentity{.device = info.st_dev, .inode = info.st_ino};
}

std::optional<FileIdentity> identity_at(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{.device = info.st_dev, .inode = info.st_ino};
}

}  // namespace marovane
