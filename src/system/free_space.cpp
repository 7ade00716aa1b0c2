#include <sys/stat.h>
#include <sys/statvfs.h>

#include "system/free_space.hpp"

namespace marovane {

std::optional<std::uint64_t> free_space(const std::filesystem::path& path) {
  for (std::filesystem::path current = path; !current.empty(); current = current.parent_path()) {
    struct stat status;
    if (::stat(current.c_str(), &status) == 0) {
      struct statvfs volume;
      if (::statvfs(current.c_str(), &volume) != 0) {
        return std::nullopt;
      }
      return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
    }
    if (current == current.parent_path()) {
      break;  // the root itself cannot be read
    }
  }
  return std::nullopt;
}

}  // namespace marovane
