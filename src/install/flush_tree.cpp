#include "install/flush_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "system/error_text.hpp"
#include "system/files.hpp"

namespace marovane {
namespace {

// Flushes in flight at once: the drive takes many requests together, and
// a file system that batches its journal commits shares one among them.
constexpr unsigned FLUSH_THREADS = 8;

std::string entry_error(const std::filesystem::path& path, int error) {
  return path.string() + ": " + system_error_text(error);
}

// Every folder and file below the folder, folders first (links and other
// entries left out). The first listing error goes to `failure`.
void collect_entries(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out,
                     std::optional<std::string>& failure) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    if (!failure) failure = entry_error(folder, errno);
    return;
  }
  std::vector<std::filesystem::path> folders;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (!failure) failure = entry_error(folder / name, errno);
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      folders.push_back(folder / name);
    } else if (S_ISREG(info.st_mode)) {
      out.push_back(folder / name);
    }
  }
  ::closedir(dir);
  for (const std::filesystem::path& child : folders) {
    out.push_back(child);
    collect_entries(child, out, failure);
  }
}

// fsync, again while a signal interrupts it; the errno, or 0.
int sync_entry(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.is_open()) return errno;
  int result = 0;
  while ((result = ::fsync(fd.get())) != 0 && errno == EINTR) {
  }
  return result == 0 ? 0 : errno;
}

}  // namespace

Status flush_tree(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> entries;
  std::optional<std::string> failure;
  collect_entries(root, entries, failure);
  if (failure) return Failure{*failure};
  if (const UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      root_fd.is_open()) {
    write_back_volume(root_fd.get());
  }

  // Workers take the next index from `next`; the first error goes to
  // `first_error` under `error_mutex`. Both are touched by the workers only,
  // until they are joined.
  std::atomic<std::size_t> next{0};
  std::mutex error_mutex;
  std::optional<std::string> first_error;
  const auto work = [&] {
    for (std::size_t i = next++; i < entries.size(); i = next++) {
      if (const int error = sync_entry(entries[i]); error != 0) {
        const std::lock_guard lock(error_mutex);
        if (!first_error) first_error = entry_error(entries[i], error);
      }
    }
  };
  const auto helpers = std::min<std::size_t>(FLUSH_THREADS - 1, entries.size() / 16);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers: the rest is flushed by those that run
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
  if (first_error) return Failure{*first_error};

  if (Status flushed = flush_folder(root); !flushed) {
    return Failure{root.string() + ": " + flushed.error()};
  }
  return Ok{};
}

Status flush_folder(const std::filesystem::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open()) return Failure{system_error_text(errno)};
  return full_sync(fd.get());
}

}  // namespace marovane
