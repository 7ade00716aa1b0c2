/*
 * Decides from the mode bits of a single stat whether an install folder is refused, logged or
 * passed.
 */
#include "install/install_folder.hpp"

#include <sys/stat.h>

#include <string>

namespace marovane {

Status check_install_folder(const std::filesystem::path& dir,
                            const std::function<void(std::string_view line)>& log) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Ok{};  // made later, or its error reported when it is made
  }
  // Mode 0777 is refused; 1777 goes on, as the sticky bit stops users renaming or deleting each
  // other's entries.
  if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) {
    return Failure{std::string(FOLDER_WRITABLE_BY_OTHERS)};
  }
  if ((info.st_mode & S_IWGRP) != 0 && log) {
    log("the install folder " + dir.string() + " can be changed by its group");
  }
  return Ok{};
}

}  // namespace marovane
