/*
 * Works out the folders and environment entries the tests need, from environment variables with
 * fixed fallbacks. An empty folder variable counts as unset.
 */
#include "e2e_paths.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "build_settings.hpp"

namespace marovane::e2e {

std::filesystem::path build_dir() {
  if (const char* dir = std::getenv("MAROVANE_BUILD_DIR"); dir && *dir) return dir;
  return MAROVANE_E2E_BUILD_DIR;
}

std::filesystem::path dev_keys_dir() { return std::string(build::DEV_KEYS_DIR); }

Result<std::filesystem::path> make_scratch_dir(const std::string& prefix) {
  std::filesystem::path base = "/tmp";
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) base = tmp;
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real name afterwards. The
  // base folder must already exist.
  if (!mkdtemp(pattern.data())) {
    return Failure{"cannot make a folder in " + base.string() + ": " + std::strerror(errno)};
  }
  return std::filesystem::path(pattern);
}

std::vector<std::string> inherited_environment() {
  std::vector<std::string> env;
  const char* path = std::getenv("PATH");
  env.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
    // Sanitizer variables that are not set are left out, while one set to an empty text is passed
    // on as such.
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

}  // namespace marovane::e2e
