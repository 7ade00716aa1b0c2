// The places concern's body for any POSIX system.
#include "system/places.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "system/places_platform.hpp"

namespace marovane {

std::filesystem::path temporary_folder() {
  // Only an absolute one: a relative TMPDIR would make relative paths, and
  // one like "-o" would reach a tool as an option.
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir == '/') {
    return tmpdir;
  }
  if (std::optional<std::filesystem::path> own = user_temporary_folder()) {
    return *own;
  }
  return "/tmp";
}

std::optional<std::uint64_t> free_space(const std::filesystem::path& path) {
  for (std::filesystem::path current = path; !current.empty(); current = current.parent_path()) {
    struct stat status;
    if (::stat(current.c_str(), &status) == 0) {
      return volume_available_bytes(current);
    }
    if (current == current.parent_path()) {
      break;  // the root itself cannot be read
    }
  }
  return std::nullopt;
}

Tools Tools::in(const std::filesystem::path& folder) {
  return Tools{
      .hdiutil = folder / "hdiutil",
      .codesign = folder / "codesign",
      .ditto = folder / "ditto",
      .defaults = folder / "defaults",
      .plutil = folder / "plutil",
      .killall = folder / "killall",
      .open = folder / "open",
  };
}

}  // namespace marovane
