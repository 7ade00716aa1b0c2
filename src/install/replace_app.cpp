#include "install/replace_app.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "core/constants.hpp"
#include "core/json_text.hpp"
#include "install/disk_image.hpp"
#include "install/staged_size.hpp"
#include "system/error_text.hpp"
#include "system/exchange_paths.hpp"
#include "system/run_tool.hpp"

namespace marovane {
namespace {

constexpr auto COPY_POLL_INTERVAL = std::chrono::milliseconds(400);

// Held by swap_in across its renames and by the installer's end until exit.
std::mutex& swap_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The process group of the ditto that copy_app runs, -1 when none runs. Set
// and cleared by the install worker, which polls ditto only while holding the
// mutex, and read by the installer's end (hold_swaps); so the id never belongs
// to a reaped, perhaps reused, process when it is killed.
struct RunningCopy {
  std::mutex mutex;
  pid_t group = -1;  // guarded by mutex
};

RunningCopy& running_copy() {
  static RunningCopy running;
  return running;
}

void remove_tree(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// Sum of the sizes below the open folder; closes dir_fd.
std::uint64_t folder_size(int dir_fd) {
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return 0;
  }
  std::uint64_t total = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      const int child =
          ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) total += folder_size(child);
    } else {
      total += static_cast<std::uint64_t>(info.st_size);
    }
  }
  ::closedir(dir);
  return total;
}

// The fallback where the file system cannot exchange: the old bundle aside,
// the new one in, the old one back when the second move fails.
Status swap_by_renames(const InstallPaths& paths) {
  if (::rename(paths.installed.c_str(), paths.previous.c_str()) != 0) {
    return Failure{"the old Marovane could not be moved aside: " + system_error_text(errno)};
  }
  if (::rename(paths.staging.c_str(), paths.installed.c_str()) != 0) {
    const std::string error = system_error_text(errno);
    (void)::rename(paths.previous.c_str(), paths.installed.c_str());
    return Failure{"the new Marovane could not be put in place: " + error};
  }
  return Ok{};
}

}  // namespace

InstallPaths InstallPaths::in(const std::filesystem::path& dir) {
  const std::string name(BUNDLE_NAME);
  return InstallPaths{.installed = dir / name,
                      .staging = dir / ("." + name + ".installing"),
                      .previous = dir / ("." + name + ".previous"),
                      .lock = dir / ("." + name + ".lock")};
}

Result<FolderLock> prepare_install_folder(const std::filesystem::path& dir,
                                          const InstallPaths& paths, const ReplaceLog& log) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    return Failure{error.message()};
  }
  Result<std::optional<FolderLock>> lock = FolderLock::try_take(paths.lock);
  if (!lock) {
    return Failure{lock.error()};
  }
  if (!lock->has_value()) {
    return Failure{std::string(FOLDER_BUSY)};
  }
  if (recover_previous(paths) && log) {
    log("put the previous Marovane back at " + paths.installed.string());
  }
  remove_tree(paths.staging);
  return std::move(**lock);
}

bool recover_previous(const InstallPaths& paths) {
  struct stat info {};
  if (::lstat(paths.installed.c_str(), &info) == 0 || errno != ENOENT) return false;
  if (::lstat(paths.previous.c_str(), &info) != 0) return false;
  return ::rename(paths.previous.c_str(), paths.installed.c_str()) == 0;
}

std::uint64_t tree_size(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  if (!S_ISDIR(info.st_mode)) return static_cast<std::uint64_t>(info.st_size);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd < 0 ? 0 : folder_size(fd);
}

Status copy_app(const Tools& tools, const std::filesystem::path& source,
                const std::filesystem::path& staging, InstallProgress& progress) {
  RunningCopy& running = running_copy();
  std::unique_lock polling(running.mutex);
  Result<ChildProcess> ditto =
      ChildProcess::start(tools.ditto, {"--noqtn", source.string(), staging.string()}, true);
  if (!ditto) {
    return Failure{ditto.error()};
  }
  running.group = ditto->pid();
  polling.unlock();
  // Measured while ditto already copies: the walk is off the copy's path.
  const double source_size = static_cast<double>(std::max<std::uint64_t>(1, tree_size(source)));
  StagedSize staged_size;
  int exit_code = -1;
  for (;;) {
    polling.lock();
    const Result<std::optional<int>> ended = ditto->try_wait();
    if (!ended || ended->has_value()) {
      running.group = -1;
    }
    polling.unlock();
    if (!ended) {
      return Failure{ended.error()};  // ditto may still run: its folder stays
    }
    if (ended->has_value()) {
      exit_code = **ended;
      break;
    }
    const double staged = static_cast<double>(staged_size.measure(staging));
    progress.copied(std::min(99.0, 100.0 * staged / source_size));
    ditto->wait_for_end(COPY_POLL_INTERVAL);  // wakes as ditto ends
  }
  if (exit_code != 0) {
    remove_tree(staging);
    return Failure{"Marovane could not be copied into Applications"};
  }
  progress.copied(100.0);
  return Ok{};
}

void quit_running_copy(const Tools& tools) {
  (void)run_inheriting_for(tools.osascript, {"-e", "tell application \"Marovane\" to quit"},
                           tools.wait_limit);
}

Status swap_in(const InstallPaths& paths) {
  struct stat info {};
  const bool replacing = ::stat(paths.installed.c_str(), &info) == 0;
  if (replacing) {
    remove_tree(paths.previous);  // never while no whole bundle is in place
  }
  bool exchanged = false;
  {
    const std::lock_guard swapping(swap_mutex());
    if (replacing) {
      const std::error_code error = exchange_paths(paths.staging, paths.installed);
      if (!error) {
        exchanged = true;
      } else if (!exchange_unsupported(error)) {
        return Failure{"the new Marovane could not be put in place: " + error.message()};
      } else if (Status renamed = swap_by_renames(paths); !renamed) {
        return renamed;
      }
    } else if (::rename(paths.staging.c_str(), paths.installed.c_str()) != 0) {
      return Failure{"the new Marovane could not be put in place: " + system_error_text(errno)};
    }
  }
  if (exchanged) {
    // The old bundle now sits at the staging name.
    if (::rename(paths.staging.c_str(), paths.previous.c_str()) != 0) remove_tree(paths.staging);
  }
  remove_tree(paths.previous);
  return Ok{};
}

Status replace_app(const Tools& tools, const std::filesystem::path& bundle,
                   const std::filesystem::path& dir, InstallProgress& progress,
                   const ReplaceLog& log) {
  const InstallPaths paths = InstallPaths::in(dir);
  const Result<FolderLock> lock = prepare_install_folder(dir, paths, log);
  if (!lock) return Failure{lock.error()};
  if (Status copied = copy_app(tools, bundle, paths.staging, progress); !copied) return copied;
  quit_running_copy(tools);
  if (Status signed_ok = verify_code_signature(tools, paths.staging); !signed_ok) {
    remove_tree(paths.staging);
    return signed_ok;
  }
  return swap_in(paths);
}

std::unique_lock<std::mutex> hold_swaps() {
  {
    RunningCopy& running = running_copy();
    const std::lock_guard polling(running.mutex);
    kill_group(running.group);
  }
  return std::unique_lock(swap_mutex());
}

}  // namespace marovane
