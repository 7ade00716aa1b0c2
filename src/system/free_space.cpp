/*
 * Climbs from the path towards the root until stat succeeds, then asks for that folder's volume.
 */
#include "system/free_space.hpp"

#include <sys/stat.h>

#include "system/volume_space.hpp"

namespace marovane {

std::optional<std::uint64_t> free_space(const std::filesystem::path& path) {
  for (std::filesystem::path current = path; !current.empty(); current = current.parent_path()) {
    struct stat status;
    if (::stat(current.c_str(), &status) == 0) {
      return volume_available_bytes(current);
    }
    // The root is its own parent, so the loop would never end without this.
    if (current == current.parent_path()) {
      break;  // the root itself cannot be read
    }
  }
  return std::nullopt;
}

}  // namespace marovane
