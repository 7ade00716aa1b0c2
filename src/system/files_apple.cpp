// macOS: renamex_np with RENAME_SWAP (macOS 10.12; APFS and HFS+ support it)
// swaps two names; there is no request to start write-back early, so the
// final flush does all of it; F_FULLFSYNC is the strongest flush (fsync
// leaves the data in the drive's cache).
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "system/files.hpp"
#include "system/files_platform.hpp"

namespace marovane {

std::error_code exchange_paths(const std::filesystem::path& first,
                               const std::filesystem::path& second) {
  if (::renamex_np(first.c_str(), second.c_str(), RENAME_SWAP) != 0) {
    return {errno, std::system_category()};
  }
  return {};
}

bool exchange_unsupported(std::error_code error) {
  return error.category() == std::system_category() &&
         (error.value() == EINVAL || error.value() == ENOTSUP || error.value() == EOPNOTSUPP);
}

void start_write_back(int, std::uint64_t, std::uint64_t, std::uint64_t) {}

void write_back_volume(int) {}

int flush_to_storage(int fd) { return ::fcntl(fd, F_FULLFSYNC); }

}  // namespace marovane
