#include <mach-o/dyld.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "system/folders.hpp"

namespace marovane {

// dyld gives the path the executable was started by, which may hold symbolic
// links or "." and ".." segments: realpath makes it the one real path that
// the mount points of attached disk images are compared with.
std::optional<std::filesystem::path> executable_path() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);  // fails, telling the size needed
  std::string given(size, '\0');
  if (size == 0 || _NSGetExecutablePath(given.data(), &size) != 0) {
    return std::nullopt;
  }
  given.resize(given.find('\0'));
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(given.c_str(), nullptr),
                                                         &std::free);
  if (!real) {
    return std::nullopt;
  }
  return std::filesystem::path(real.get());
}

}  // namespace marovane
