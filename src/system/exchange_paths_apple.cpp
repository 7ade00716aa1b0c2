// renamex_np with RENAME_SWAP (macOS 10.12; APFS and HFS+ support it).
#include <stdio.h>

#include <cerrno>

#include "system/exchange_paths.hpp"

namespace marovane {

std::error_code exchange_paths(const std::filesystem::path& first,
                               const std::filesystem::path& second) {
  if (::renamex_np(first.c_str(), second.c_str(), RENAME_SWAP) != 0) {
    return {errno, std::system_category()};
  }
  return {};
}

// ENOTSUP and EOPNOTSUPP are different numbers on macOS, so both are tested. The category must
// match too: an EINVAL carried in std::generic_category gives false.
bool exchange_unsupported(std::error_code error) {
  return error.category() == std::system_category() &&
         (error.value() == EINVAL || error.value() == ENOTSUP || error.value() == EOPNOTSUPP);
}

}  // namespace marovane
