// Linux: renameat2 with RENAME_EXCHANGE (Linux 3.15, glibc 2.28) swaps two
// names; sync_file_range and syncfs start and wait for write-back; fsync is
// the strongest flush.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "system/files.hpp"
#include "system/files_platform.hpp"

namespace marovane {

std::error_code exchange_paths(const std::filesystem::path& first,
                               const std::filesystem::path& second) {
  if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0) {
    return {errno, std::system_category()};
  }
  return {};
}

bool exchange_unsupported(std::error_code error) {
  return error.category() == std::system_category() &&
         (error.value() == EINVAL || error.value() == ENOTSUP || error.value() == EOPNOTSUPP ||
          error.value() == ENOSYS);
}

void start_write_back(int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t behind) {
  (void)::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                          SYNC_FILE_RANGE_WRITE);
  if (offset >= behind) {
    // The older range, started by an earlier call, is waited for now.
    (void)::sync_file_range(
        fd, static_cast<off64_t>(offset - behind), static_cast<off64_t>(length),
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  }
}

void write_back_volume(int fd) { (void)::syncfs(fd); }

int flush_to_storage(int fd) { return ::fsync(fd); }

}  // namespace marovane
