#include "install/install_cleanup.hpp"

#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "install/disk_image.hpp"
#include "install/replace_app.hpp"

namespace marovane {

// Every live InstallCleanup, and the clean-up lock that guards them all and
// their members. Constructors and destructors (install workers) and
// end_installs (the installer's end) take the lock; the end keeps it.
struct CleanupRegistry {
  std::mutex mutex;
  std::set<InstallCleanup*> live;  // guarded by mutex

  static CleanupRegistry& get() {
    static CleanupRegistry registry;
    return registry;
  }

  // With the lock held: each image detached while there is time before the
  // deadline, each work folder removed.
  void clear_all(std::chrono::steady_clock::time_point detach_deadline) {
    for (InstallCleanup* cleanup : live) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          detach_deadline - std::chrono::steady_clock::now());
      if (cleanup->mount_point_ && left.count() > 0) {
        cleanup->detach_locked(left);
      }
      cleanup->remove_locked();
    }
  }
};

namespace {

// Kept back from the end's time for removing the work folders once the
// images are detached.
constexpr auto REMOVAL_TIME = std::chrono::milliseconds(500);
// How often the end tries the clean-up lock while a worker holds it.
constexpr auto LOCK_POLL = std::chrono::milliseconds(10);

}  // namespace

InstallCleanup::InstallCleanup(const Tools& tools) : tools_(tools) {
  CleanupRegistry& registry = CleanupRegistry::get();
  const std::lock_guard lock(registry.mutex);
  registry.live.insert(this);
}

InstallCleanup::~InstallCleanup() {
  CleanupRegistry& registry = CleanupRegistry::get();
  const std::lock_guard lock(registry.mutex);
  detach_locked(std::nullopt);
  remove_locked();
  registry.live.erase(this);
}

Result<WorkFolder> InstallCleanup::create_work_folder(const std::filesystem::path& parent) {
  const std::lock_guard lock(CleanupRegistry::get().mutex);
  Result<WorkFolder> work = WorkFolder::create(parent);
  if (work) {
    work_ = *work;
  }
  return work;
}

Status InstallCleanup::attach(const std::filesystem::path& image,
                              const std::filesystem::path& mount_point) {
  const std::lock_guard lock(CleanupRegistry::get().mutex);
  Status attached = attach_image(tools_, image, mount_point);
  if (attached) {
    mount_point_ = mount_point;
  }
  return attached;
}

void InstallCleanup::detach() {
  const std::lock_guard lock(CleanupRegistry::get().mutex);
  detach_locked(std::nullopt);
}

void InstallCleanup::detach_locked(std::optional<std::chrono::milliseconds> limit) {
  if (mount_point_) {
    detach_image(tools_, *std::exchange(mount_point_, std::nullopt), limit);
  }
}

void InstallCleanup::remove_locked() {
  if (work_) {
    std::exchange(work_, std::nullopt)->remove();
  }
}

InstallsStopped end_installs(std::chrono::steady_clock::time_point deadline) {
  InstallsStopped stopped{.swaps = hold_swaps(), .cleanups = {}};
  CleanupRegistry& registry = CleanupRegistry::get();
  const auto detach_deadline = deadline - REMOVAL_TIME;
  // Polled with try_lock rather than a timed lock: the timed lock's clock
  // variant is invisible to ThreadSanitizer, which then cannot check this end.
  stopped.cleanups = std::unique_lock(registry.mutex, std::try_to_lock);
  while (!stopped.cleanups.owns_lock() && std::chrono::steady_clock::now() < detach_deadline) {
    std::this_thread::sleep_for(LOCK_POLL);
    stopped.cleanups.try_lock();
  }
  if (!stopped.cleanups.owns_lock()) {
    return stopped;  // a worker is still attaching or detaching: that is left
  }
  registry.clear_all(detach_deadline);
  return stopped;
}

}  // namespace marovane
