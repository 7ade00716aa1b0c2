// What a running install has put on disk outside the install folder (its
// work folder, and the disk image attached inside it), undone when the install
// ends, whichever way it ends, or by the installer's end when the process is
// closed while the install still runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>

#include "core/result.hpp"
#include "install/work_folder.hpp"
#include "system/places.hpp"

namespace marovane {

// One install's clean-up scope, owned by the install worker. Every instance is
// known process-wide (end_installs reaches it), and one lock (the clean-up
// lock) is shared by all of them: it is held while the work folder is made,
// while the image is attached or detached, and while either is forgotten, so
// the installer's end never finds something half made and nothing is made
// after the end has cleared up.
class InstallCleanup {
 public:
  explicit InstallCleanup(const Tools& tools);
  // Detaches the image if it is still attached, then removes the work folder
  // with everything in it; errors are ignored.
  ~InstallCleanup();
  InstallCleanup(const InstallCleanup&) = delete;
  InstallCleanup& operator=(const InstallCleanup&) = delete;

  // WorkFolder::create, and the folder removed at the end.
  Result<WorkFolder> create_work_folder(const std::filesystem::path& parent);
  // attach_image, and the image detached at the end when it was attached.
  Status attach(const std::filesystem::path& image, const std::filesystem::path& mount_point);
  // Detaches the image now, once nothing more is read from it.
  void detach();

 private:
  friend struct CleanupRegistry;
  // Within the limit when there is one (see detach_image); under the lock.
  void detach_locked(std::optional<std::chrono::milliseconds> limit);
  void remove_locked();

  const Tools& tools_;
  std::optional<WorkFolder> work_;                    // guarded by the clean-up lock
  std::optional<std::filesystem::path> mount_point_;  // guarded by the clean-up lock
};

// What the installer's end holds until the process is gone: no swap runs, no
// copy writes, and no install makes or attaches anything any more.
struct InstallsStopped {
  std::unique_lock<std::mutex> swaps;
  std::unique_lock<std::mutex> cleanups;  // not owned when the time ran out
};

// The installer's end, on any thread: holds the swaps (hold_swaps: a running
// copy is stopped, a swap between its renames finishes first), then, as far
// as the time before `deadline` allows, detaches every attached image (each
// hdiutil given only what is left of that time, less a moment kept for the
// removals; each with its own install's tools) and removes every work
// folder. What cannot be done in time is
// left: a clean-up step that another thread is in the middle of, an image that
// would not detach (its work folder then stays in part, read-only). Keep the
// result until the process ends.
[[nodiscard]] InstallsStopped end_installs(std::chrono::steady_clock::time_point deadline);

}  // namespace marovane
