/*
 * Makes the install's uniquely named private folder and later deletes it. The random name is drawn
 * before the file system is touched, so a failing random source leaves no folder behind.
 */
#include "install/work_folder.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "core/hex.hpp"
#include "system/files.hpp"

namespace marovane {

Result<WorkFolder> WorkFolder::create(const std::filesystem::path& parent) {
  std::array<unsigned char, 8> bytes{};
  if (::getentropy(bytes.data(), bytes.size()) != 0) {
    return Failure{"OS Error: " + std::to_string(errno)};
  }
  std::filesystem::path path = parent / ("marovane-installer-" + hex_lower(bytes));
  if (Status made = make_folders(parent, 0755); !made) {
    return Failure{made.error()};
  }
  if (Status made = make_private_folder(path); !made) {
    return Failure{made.error()};
  }
  return WorkFolder(std::move(path));
}

void WorkFolder::remove() const {
  std::error_code ignored;
  // The error_code overload reports failure through its argument, so a folder that cannot be
  // deleted raises no filesystem_error here.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace marovane
