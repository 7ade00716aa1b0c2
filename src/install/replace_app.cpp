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
#include <thread>

#include "core/json_text.hpp"
#include "install/disk_image.hpp"
#include "system/error_text.hpp"
#include "system/run_tool.hpp"

namespace marovane {
namespace {

constexpr auto COPY_POLL_INTERVAL = std::chrono::milliseconds(400);

// Held by swap_in across its renames and by the installer's end until exit.
std::mutex& swap_mutex() {
  static std::mutex mutex;
  return mutex;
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

}  // namespace

InstallPaths InstallPaths::in(const std::filesystem::path& dir) {
  const std::string name(APP_BUNDLE_NAME);
  return InstallPaths{.installed = dir / name,
                      .staging = dir / ("." + name + ".installing"),
                      .previous = dir / ("." + name + ".previous")};
}

Status prepare_install_folder(const std::filesystem::path& dir, const InstallPaths& paths) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    return Failure{error.message()};
  }
  remove_tree(paths.staging);
  return Ok{};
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
  const double source_size = static_cast<double>(std::max<std::uint64_t>(1, tree_size(source)));
  Result<ChildProcess> ditto =
      ChildProcess::start(tools.ditto, {"--noqtn", source.string(), staging.string()});
  if (!ditto) {
    return Failure{ditto.error()};
  }
  int exit_code = -1;
  for (;;) {
    if (const std::optional<int> ended = ditto->try_wait()) {
      exit_code = *ended;
      break;
    }
    const double staged = static_cast<double>(tree_size(staging));
    progress.copied(std::min(99.0, 100.0 * staged / source_size));
    std::this_thread::sleep_for(COPY_POLL_INTERVAL);  // resumes after a signal
  }
  if (exit_code != 0) {
    remove_tree(staging);
    return Failure{"Marovane could not be copied into Applications"};
  }
  progress.copied(100.0);
  return Ok{};
}

void quit_running_copy(const Tools& tools) {
  (void)run_inheriting(tools.osascript, {"-e", "tell application \"Marovane\" to quit"});
}

Status swap_in(const InstallPaths& paths) {
  remove_tree(paths.previous);
  {
    const std::lock_guard swapping(swap_mutex());
    struct stat info {};
    if (::stat(paths.installed.c_str(), &info) == 0) {
      if (::rename(paths.installed.c_str(), paths.previous.c_str()) != 0) {
        return Failure{"the old Marovane could not be moved aside: " + system_error_text(errno)};
      }
      if (::rename(paths.staging.c_str(), paths.installed.c_str()) != 0) {
        const std::string error = system_error_text(errno);
        (void)::rename(paths.previous.c_str(), paths.installed.c_str());
        return Failure{"the new Marovane could not be put in place: " + error};
      }
    } else if (::rename(paths.staging.c_str(), paths.installed.c_str()) != 0) {
      return Failure{"the new Marovane could not be put in place: " + system_error_text(errno)};
    }
  }
  remove_tree(paths.previous);
  return Ok{};
}

std::unique_lock<std::mutex> hold_swaps() { return std::unique_lock(swap_mutex()); }

std::optional<std::string> read_bundle_version(const Tools& tools,
                                               const std::filesystem::path& bundle) {
  const std::optional<std::string> output = run_capturing_stdout(
      tools.defaults,
      {"read", (bundle / "Contents" / "Info").string(), "CFBundleShortVersionString"});
  if (!output || repair_utf8(*output) != *output) {
    return std::nullopt;
  }
  std::string version = trim(*output);
  if (version.empty()) {
    return std::nullopt;
  }
  return version;
}

}  // namespace marovane
