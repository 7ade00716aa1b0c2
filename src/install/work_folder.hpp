// The per-install temporary folder: the downloaded disk image and its mount point.
#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace marovane {

// "marovane-installer-" and 16 lowercase hexadecimal digits from 8 bytes of the
// system's random source, under a parent folder. Owned by the install worker.
// Nothing removes it by itself: run_install's clean-up calls remove() when an
// install that created one ends, whichever way.
class WorkFolder {
 public:
  // Creates any missing parents (each 0755 whatever the file-creation
  // mask), then the folder itself as a private folder (mode
  // 0700, never one that was already there; see make_private_folder). Fails
  // with "OS Error: {code}" (the system's error number) when the random source
  // fails, else with the file system's description of why the folder could
  // not be made, or make_private_folder's text.
  static Result<WorkFolder> create(const std::filesystem::path& parent);

  const std::filesystem::path& path() const { return path_; }
  // Removes the folder and everything in it; errors are ignored (a volume that
  // is still mounted inside it stays, read-only).
  void remove() const;

 private:
  explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace marovane
