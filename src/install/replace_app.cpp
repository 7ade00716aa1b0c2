#include "install/replace_app.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "core/constants.hpp"
#include "core/json_text.hpp"
#include "install/disk_image.hpp"
#include "install/flush_tree.hpp"
#include "install/staged_size.hpp"
#include "system/error_text.hpp"
#include "system/files.hpp"
#include "system/processes.hpp"

namespace marovane {
namespace {

constexpr auto COPY_POLL_INTERVAL = std::chrono::milliseconds(400);
constexpr auto QUIT_POLL_INTERVAL = std::chrono::milliseconds(100);
// Every folder made for the install: readable by all, writable by the owner only.
constexpr mode_t INSTALL_FOLDER_MODE = 0755;
constexpr std::string_view OLD_COPY = "the old Marovane";

// "1.2 s": a duration for the log, to a tenth of a second.
std::string seconds_text(std::chrono::milliseconds duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(duration.count()) / 1000.0);
  return text;
}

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

// The log line for a change to the installed application that the system
// refused with EPERM: from macOS 13 on, App Management refuses changes to a
// notarised application's bundle by a program signed by another team.
void log_if_refused(const ReplaceLog& log, int error, std::string_view change) {
  if (error == EPERM && log) {
    log(std::string(change) + " was refused (" + system_error_text(error) +
        "): " + std::string(SAME_TEAM_HINT));
  }
}

// Removes what is at the path (`what` names it for the log); a failure is
// logged, the old bundle's refusal (EPERM) with the signing hint. What stays
// is removed by the next install, or left unused.
void remove_logged(const std::filesystem::path& path, std::string_view what,
                   const ReplaceLog& log) {
  const auto removed = remove_tree(path);
  if (removed || !log) return;
  if (removed.error().error == EPERM && what == OLD_COPY) {
    log_if_refused(log, EPERM, "removing " + std::string(what) + " at " + path.string());
  } else {
    log(std::string(what) + " at " + path.string() +
        " could not be removed: " + removed.error().text);
  }
}

// Removes every staging folder that an earlier run left.
void remove_leftover_staging(const InstallPaths& paths, const ReplaceLog& log) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(paths.dir, error)) {
    if (entry.path().filename().string().starts_with(STAGING_PREFIX)) {
      remove_logged(entry.path(), "a leftover staging folder", log);
    }
  }
}

// Flushes the install folder after a swap; false (and a line in the log) when
// that failed.
bool flush_install_folder(const InstallPaths& paths, const ReplaceLog& log) {
  if (Status flushed = flush_folder(paths.dir); !flushed) {
    if (log) {
      log("the install folder " + paths.dir.string() + " could not be flushed: " + flushed.error());
    }
    return false;
  }
  return true;
}

// The fallback where the file system cannot exchange: the old bundle aside,
// the new one in, the old one back when the second move fails. The errno of a
// failed move is left in `error`.
Status swap_by_renames(const InstallPaths& paths, int& error) {
  if (::rename(paths.installed.c_str(), paths.previous.c_str()) != 0) {
    error = errno;
    return Failure{"the old Marovane could not be moved aside: " + system_error_text(error)};
  }
  if (::rename(paths.staging.c_str(), paths.installed.c_str()) != 0) {
    error = errno;
    (void)::rename(paths.previous.c_str(), paths.installed.c_str());
    return Failure{"the new Marovane could not be put in place: " + system_error_text(error)};
  }
  return Ok{};
}

// The renames of swap_in, under the swap lock; the errno of a failure is left
// in `error`. True in `exchanged` when the old bundle now sits at the staging
// name.
Status swap_under_lock(const InstallPaths& paths, bool replacing, bool& exchanged, int& error) {
  const std::lock_guard swapping(swap_mutex());
  if (!replacing) {
    if (::rename(paths.staging.c_str(), paths.installed.c_str()) != 0) {
      error = errno;
      return Failure{"the new Marovane could not be put in place: " + system_error_text(error)};
    }
    return Ok{};
  }
  const std::error_code exchange_error = exchange_paths(paths.staging, paths.installed);
  if (!exchange_error) {
    exchanged = true;
    return Ok{};
  }
  if (!exchange_unsupported(exchange_error)) {
    error = exchange_error.value();
    return Failure{"the new Marovane could not be put in place: " + system_error_text(error)};
  }
  return swap_by_renames(paths, error);
}

}  // namespace

InstallPaths InstallPaths::in(const std::filesystem::path& dir) {
  const std::string name(BUNDLE_NAME);
  return InstallPaths{.dir = dir,
                      .installed = dir / name,
                      .staging = {},
                      .previous = dir / ("." + name + ".previous"),
                      .lock = dir / ("." + name + ".lock")};
}

Result<FolderLock> prepare_install_folder(const std::filesystem::path& dir,
                                          const InstallPaths& paths, const ReplaceLog& log) {
  if (Status made = make_folders(dir, INSTALL_FOLDER_MODE); !made) {
    return Failure{made.error()};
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
  remove_leftover_staging(paths, log);
  return std::move(**lock);
}

Result<std::filesystem::path> make_staging_folder(const std::filesystem::path& dir) {
  std::string name = (dir / STAGING_PREFIX).string() + "-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) {
    return Failure{system_error_text(errno)};
  }
  return std::filesystem::path(name);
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
  Result<ChildProcess> ditto = ChildProcess::start(
      tools.ditto, {"--noqtn", "--noacl", source.string(), staging.string()}, true);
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
    (void)remove_tree(staging);
    return Failure{"Marovane could not be copied into Applications"};
  }
  progress.copied(100.0);
  return Ok{};
}

Status quit_running_copy(const std::filesystem::path& installed, std::chrono::milliseconds limit,
                         const ReplaceLog& log) {
  RunningApps running = RunningApps::find(installed, BUNDLE_IDENTIFIER);
  if (running.empty()) {
    return Ok{};
  }
  const auto asked_at = std::chrono::steady_clock::now();
  running.ask_to_quit();
  if (log) {
    const std::vector<pid_t> pids = running.pids();
    std::string processes = pids.size() == 1 ? "process " : "processes ";
    for (std::size_t i = 0; i < pids.size(); ++i) {
      processes += (i == 0 ? "" : ", ") + std::to_string(pids[i]);
    }
    log("asked the running Marovane to quit (" + processes + ")");
  }
  const auto deadline = asked_at + limit;
  while (running.still_running() > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      if (log) log("the running Marovane did not quit within " + seconds_text(limit));
      return Failure{std::string(STILL_RUNNING)};
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(QUIT_POLL_INTERVAL, deadline - now));
  }
  if (log) {
    log("the running Marovane quit after " +
        seconds_text(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - asked_at)));
  }
  return Ok{};
}

Status seal_staged_copy(const std::filesystem::path& source, const std::filesystem::path& staging) {
  const std::string failed = "the copy of Marovane could not be prepared: ";
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0) {
    return Failure{failed + source.string() + ": " + system_error_text(errno)};
  }
  if (::chmod(staging.c_str(), (info.st_mode & 07777 & ~(S_IWGRP | S_IWOTH)) | S_IWUSR) != 0) {
    return Failure{failed + staging.string() + ": " + system_error_text(errno)};
  }
  if (Status narrowed = remove_shared_write(staging); !narrowed) {
    return Failure{failed + narrowed.error()};
  }
  if (Status flushed = flush_tree(staging); !flushed) {
    return Failure{failed + flushed.error()};
  }
  return Ok{};
}

Status swap_in(const InstallPaths& paths, const ReplaceLog& log) {
  struct stat info {};
  const bool replacing = ::stat(paths.installed.c_str(), &info) == 0;
  if (replacing) {
    // Never while no whole bundle is in place.
    remove_logged(paths.previous, "a leftover previous Marovane", log);
  }
  bool exchanged = false;
  int error = 0;
  if (Status swapped = swap_under_lock(paths, replacing, exchanged, error); !swapped) {
    log_if_refused(log, error, "replacing Marovane at " + paths.installed.string());
    return swapped;
  }
  // The old bundle goes only once the moves are on storage; else it stays
  // until the next install.
  if (flush_install_folder(paths, log) && replacing) {
    remove_logged(exchanged ? paths.staging : paths.previous, OLD_COPY, log);
  }
  return Ok{};
}

Status replace_app(const Tools& tools, const std::filesystem::path& bundle,
                   const std::filesystem::path& dir, InstallProgress& progress,
                   const ReplaceLog& log) {
  InstallPaths paths = InstallPaths::in(dir);
  const Result<FolderLock> lock = prepare_install_folder(dir, paths, log);
  if (!lock) return Failure{lock.error()};
  Result<std::filesystem::path> staging = make_staging_folder(dir);
  if (!staging) return Failure{staging.error()};
  paths.staging = std::move(*staging);
  if (Status copied = copy_app(tools, bundle, paths.staging, progress); !copied) return copied;
  // Each later step that fails leaves the old bundle and drops the copy.
  const auto refuse = [&](Status failed) {
    remove_logged(paths.staging, "the staged copy", log);
    return failed;
  };
  if (Status sealed = seal_staged_copy(bundle, paths.staging); !sealed) return refuse(sealed);
  if (Status quit = quit_running_copy(paths.installed, tools.quit_wait_limit, log); !quit) {
    return refuse(quit);
  }
  if (Status signed_ok = verify_code_signature(tools, paths.staging); !signed_ok) {
    return refuse(signed_ok);
  }
  return swap_in(paths, log);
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
