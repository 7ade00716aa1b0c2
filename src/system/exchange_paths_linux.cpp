// renameat2 with RENAME_EXCHANGE (Linux 3.15, glibc 2.28).
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "system/exchange_paths.hpp"

namespace marovane {

std::error_code exchange_paths(const std::filesystem::path& first,
                               const std::filesystem::path& second) {
  if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0) {
    return {errno, std::system_category()};
  }
  return {};
}

// ENOSYS stands for a kernel that lacks the renameat2 call. ENOENT or EACCES gives false, so a
// missing path or a permission problem is not mistaken for a file system without exchange.
bool exchange_unsupported(std::error_code error) {
  return error.category() == std::system_category() &&
         (error.value() == EINVAL || error.value() == ENOTSUP || error.value() == EOPNOTSUPP ||
          error.value() == ENOSYS);
}

}  // namespace marovane
