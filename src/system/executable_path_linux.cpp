/*
 * Finds the running program through the kernel's /proc/self/exe link; a failed read gives nothing.
 */
#include <system_error>

#include "system/folders.hpp"

namespace marovane {

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::nullopt;
  }
  return path;
}

}  // namespace marovane
