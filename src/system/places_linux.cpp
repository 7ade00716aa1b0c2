// Linux: the executable is what /proc/self/exe leads to; statvfs counts the
// space left; there is no per-user temporary folder besides TMPDIR.
#include <sys/statvfs.h>

#include <system_error>

#include "system/places.hpp"
#include "system/places_platform.hpp"

namespace marovane {

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::nullopt;
  }
  return path;
}

std::optional<std::filesystem::path> user_temporary_folder() { return std::nullopt; }

std::optional<std::uint64_t> volume_available_bytes(const std::filesystem::path& existing) {
  struct statvfs volume;
  if (::statvfs(existing.c_str(), &volume) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

}  // namespace marovane
