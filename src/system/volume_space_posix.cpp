/*
 * Turns one statvfs call into a byte count.
 */
#include <sys/statvfs.h>

#include "system/volume_space.hpp"

namespace marovane {

std::optional<std::uint64_t> volume_available_bytes(const std::filesystem::path& existing) {
  struct statvfs volume;
  if (::statvfs(existing.c_str(), &volume) != 0) {
    return std::nullopt;
  }
  // f_bavail counts units of f_frsize, not f_bsize; the cast widens before multiplying.
  return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

}  // namespace marovane
