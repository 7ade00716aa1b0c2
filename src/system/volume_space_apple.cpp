#include <sys/mount.h>

#include "system/volume_space.hpp"

namespace marovane {

// statfs, not statvfs: statvfs's block counts are 32-bit on macOS and wrap on
// large volumes.
std::optional<std::uint64_t> volume_available_bytes(const std::filesystem::path& existing) {
  struct statfs volume;
  if (::statfs(existing.c_str(), &volume) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_bsize;
}

}  // namespace marovane
