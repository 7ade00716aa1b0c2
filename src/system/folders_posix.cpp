#include <unistd.h>

#include <cstdlib>

#include "system/folders.hpp"

namespace marovane {

std::filesystem::path temporary_folder() {
  // Only an absolute one: a relative TMPDIR would make relative paths, and
  // one like "-o" would reach a tool as an option.
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir == '/') {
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

}  // namespace marovane
