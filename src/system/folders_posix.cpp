#include <unistd.h>

#include <cstdlib>
#include <string>

#include "system/folders.hpp"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace marovane {

std::filesystem::path temporary_folder() {
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') {
    return tmpdir;
  }
#ifdef _CS_DARWIN_USER_TEMP_DIR
  char buffer[1024];
  if (const size_t n = ::confstr(_CS_DARWIN_USER_TEMP_DIR, buffer, sizeof buffer);
      n > 0 && n <= sizeof buffer) {
    return buffer;
  }
#endif
  return "/tmp";
}

std::optional<std::filesystem::path> executable_path() {
#ifdef __APPLE__
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
    return std::nullopt;
  }
  buffer.resize(buffer.find('\0'));
  return std::filesystem::path(buffer);
#else
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::nullopt;
  }
  return path;
#endif
}

}  // namespace marovane
