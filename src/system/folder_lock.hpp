// An exclusive advisory lock (flock) on a lock file, so that two installer
// processes never work on the same install folder at once. The lock goes with
// the process: a killed holder releases it with its descriptors.
#pragma once

#include <filesystem>
#include <optional>

#include "core/result.hpp"

namespace marovane {

// Holds the lock until destroyed; then the lock file is removed and released.
// Owned by one thread.
class FolderLock {
 public:
  // Creates or opens the lock file (0600, links not followed, not inherited by
  // children) and takes the lock without waiting. Gives nothing when another
  // process holds it; a failure text (the system's description) when the file
  // cannot be opened or locked for another reason.
  static Result<std::optional<FolderLock>> try_take(const std::filesystem::path& lock_file);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&&) = delete;
  ~FolderLock();

 private:
  FolderLock(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;  // -1 once moved from
};

}  // namespace marovane
