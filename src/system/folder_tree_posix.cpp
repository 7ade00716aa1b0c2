/*
 * Below their starting point, the two tree walks reach each entry by its name inside the parent's
 * open descriptor; full paths there serve only the error texts. Both take their names from one
 * listing helper and go down recursively, holding a descriptor open per level. Removal carries on
 * past errors and reports the first, while taking write permission off stops at the first. Making
 * folders works by path instead, from the top down.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "system/error_text.hpp"
#include "system/folder_tree.hpp"
#include "system/unique_fd.hpp"

namespace marovane {
namespace {

// A link or plain file put at the name after it was examined makes the open fail, so the walk
// cannot be led out of the tree.
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string entry_error(const std::filesystem::path& path, int error) {
  return path.string() + ": " + system_error_text(error);
}

// The names in the open folder, "." and ".." left out; closes nothing. A
// listing that fails gives the errno in `error`.
std::vector<std::string> folder_names(int dir_fd, int& error) {
  std::vector<std::string> names;
  // closedir also closes the descriptor given to fdopendir, so it gets a duplicate and the
  // caller's stays usable. Both share one read position, hence the rewind before reading.
  const int listing_fd = ::dup(dir_fd);
  DIR* dir = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
  if (dir == nullptr) {
    error = errno;
    if (listing_fd >= 0) ::close(listing_fd);
    return names;
  }
  ::rewinddir(dir);
  // readdir returns null at the end and on an error alike; only errno tells them apart, so it is
  // zeroed before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  if (errno != 0) error = errno;
  ::closedir(dir);
  return names;
}

// Removes a whole tree; remembers the first entry that stayed.
class TreeRemoval {
 public:
  void remove_at(int parent_fd, const char* name, const std::filesystem::path& path) {
    struct stat info {};
    if (::fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) note(path, errno);
      return;
    }
    if (S_ISDIR(info.st_mode)) {
      UniqueFd folder = open_owned_folder(parent_fd, name, info.st_mode, path);
      if (!folder.is_open()) return;
      int error = 0;
      // The names are all read before the first removal, so deleting entries cannot disturb the
      // listing.
      for (const std::string& child : folder_names(folder.get(), error)) {
        remove_at(folder.get(), child.c_str(), path / child);
      }
      if (error != 0) note(path, error);
    }
    // When a child stayed, this fails too because the folder is not empty, but the child's error
    // was noted first and remains the one reported. An entry already gone counts as removed.
    if (::unlinkat(parent_fd, name, S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0 &&
        errno != ENOENT) {
      note(path, errno);
    }
  }

  std::optional<RemovalFailure> first;

 private:
  void note(const std::filesystem::path& path, int error) {
    if (!first) first = RemovalFailure{.text = entry_error(path, error), .error = error};
  }

  // The folder opened (links never followed) with its owner's read, write
  // and search permissions added; closed when it cannot be.
  UniqueFd open_owned_folder(int parent_fd, const char* name, mode_t mode,
                             const std::filesystem::path& path) {
    UniqueFd folder(::openat(parent_fd, name, FOLDER_FLAGS));
    if (!folder.is_open() && errno == EACCES) {
      // Not even readable: the bits are changed by name, then it is opened.
      if (::fchmodat(parent_fd, name, (mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) != 0) {
        note(path, errno);
        return folder;
      }
      folder.reset(::openat(parent_fd, name, FOLDER_FLAGS));
    }
    if (!folder.is_open()) {
      note(path, errno);
      return folder;
    }
    struct stat info {};
    // Mode 0555 becomes 0755 here: entries cannot be unlinked from a folder without write
    // permission. A refusal is noted, yet the open folder is still returned, so removal goes on
    // inside it.
    if (::fstat(folder.get(), &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU &&
        ::fchmod(folder.get(), (info.st_mode & 07777) | S_IRWXU) != 0) {
      note(path, errno);
    }
    return folder;
  }
};

// Takes group and other write off every entry below the open folder.
Status remove_shared_write_below(int dir_fd, const std::filesystem::path& path) {
  int error = 0;
  const std::vector<std::string> names = folder_names(dir_fd, error);
  if (error != 0) return Failure{entry_error(path, error)};
  for (const std::string& name : names) {
    const std::filesystem::path entry = path / name;
    struct stat info {};
    if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return Failure{entry_error(entry, errno)};
    }
    // The fchmodat below follows links, so without this skip it would change the target, perhaps
    // outside the tree.
    if (S_ISLNK(info.st_mode)) continue;
    // For example 0775 becomes 0755, while 0644 needs no call.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
        ::fchmodat(dir_fd, name.c_str(), info.st_mode & 07777 & ~(S_IWGRP | S_IWOTH), 0) != 0) {
      return Failure{entry_error(entry, errno)};
    }
    if (S_ISDIR(info.st_mode)) {
      const UniqueFd child(::openat(dir_fd, name.c_str(), FOLDER_FLAGS));
      if (!child.is_open()) return Failure{entry_error(entry, errno)};
      if (Status below = remove_shared_write_below(child.get(), entry); !below) return below;
    }
  }
  return Ok{};
}

}  // namespace

Status make_folders(const std::filesystem::path& path, mode_t mode) {
  std::filesystem::path made;
  for (const std::filesystem::path& part : path.lexically_normal()) {
    made /= part;
    // "/opt/app/" splits into "/", "opt", "app" and an empty last part; only the middle two are
    // folders to make.
    if (part.empty() || part == made.root_path()) continue;
    if (::mkdir(made.c_str(), mode) == 0) {
      // With mask 022, mkdir turns 0777 into 0755; chmod, which ignores the mask, restores it.
      if (::chmod(made.c_str(), mode) != 0) return Failure{system_error_text(errno)};
      continue;
    }
    // Kept because stat overwrites errno: when nothing is there, mkdir's own error is the useful
    // one. A link to a folder passes, since stat follows it.
    const int error = errno;
    struct stat info {};
    if (::stat(made.c_str(), &info) != 0) return Failure{system_error_text(error)};
    if (!S_ISDIR(info.st_mode)) return Failure{system_error_text(ENOTDIR)};
  }
  return Ok{};
}

Expected<Ok, RemovalFailure> remove_tree(const std::filesystem::path& path) {
  TreeRemoval removal;
  removal.remove_at(AT_FDCWD, path.c_str(), path);
  if (removal.first) return *removal.first;
  return Ok{};
}

Status remove_shared_write(const std::filesystem::path& path) {
  const UniqueFd root(::open(path.c_str(), FOLDER_FLAGS));
  if (!root.is_open()) return Failure{entry_error(path, errno)};
  struct stat info {};
  if (::fstat(root.get(), &info) != 0) return Failure{entry_error(path, errno)};
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
      ::fchmod(root.get(), info.st_mode & 07777 & ~(S_IWGRP | S_IWOTH)) != 0) {
    return Failure{entry_error(path, errno)};
  }
  return remove_shared_write_below(root.get(), path);
}

}  // namespace marovane
