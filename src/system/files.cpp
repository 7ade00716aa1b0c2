// The files concern's body for any POSIX system.
#include "system/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/error_text.hpp"
#include "system/files_platform.hpp"

namespace marovane {

// Move assignment empties its source before calling this, so a handle moved onto itself finds -1
// here, closes nothing and keeps its descriptor.
void UniqueFd::reset(int fd) {
  if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = fd;
}

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failure{system_error_text(errno)};
    }
    // A write may take only part of the data: if 4 of 10 bytes are accepted, the next round offers
    // the remaining 6.
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return Ok{};
}

namespace {

// O_NOFOLLOW makes the open fail when a folder has been replaced by a link since it was examined,
// so a walk does not wander out of its tree.
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string entry_error(const std::filesystem::path& path, int error) {
  return path.string() + ": " + system_error_text(error);
}

// The names in the open folder, "." and ".." left out; closes nothing. A
// listing that fails gives the errno in `error`.
std::vector<std::string> folder_names(int dir_fd, int& error) {
  std::vector<std::string> names;
  // closedir closes the descriptor it was given, so the listing runs on a duplicate and the
  // caller's stays open. Duplicates share one read position, hence the rewind before reading.
  const int listing_fd = ::dup(dir_fd);
  DIR* dir = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
  if (dir == nullptr) {
    error = errno;
    if (listing_fd >= 0) ::close(listing_fd);
    return names;
  }
  ::rewinddir(dir);
  // readdir returns null both at the end and on an error; only errno tells them apart, so it is
  // cleared before each call.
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
  // Works depth first, because a folder can be unlinked only once it is empty. Names are resolved
  // against the parent's open descriptor; `path` serves only for the failure text. An entry that
  // has vanished meanwhile (ENOENT) counts as removed.
  void remove_at(int parent_fd, const char* name, const std::filesystem::path& path) {
    struct stat info {};
    // The link itself is examined, so a link to a folder is not S_ISDIR and is unlinked like a
    // file, its target untouched.
    if (::fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) note(path, errno);
      return;
    }
    if (S_ISDIR(info.st_mode)) {
      UniqueFd folder = open_owned_folder(parent_fd, name, info.st_mode, path);
      if (!folder.is_open()) return;
      int error = 0;
      for (const std::string& child : folder_names(folder.get(), error)) {
        remove_at(folder.get(), child.c_str(), path / child);
      }
      if (error != 0) note(path, error);
    }
    if (::unlinkat(parent_fd, name, S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0 &&
        errno != ENOENT) {
      note(path, errno);
    }
  }

  std::optional<RemovalFailure> first;

 private:
  void note(const std::filesystem::path& path, int error) {
    // Keeping the first failure keeps the cause: when a file deep down stays, each folder above it
    // then fails as not empty, and those later errors are dropped.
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
    // Entries can be unlinked only from a folder that is writable and searchable. Mode 0555, for
    // example, becomes 0755: the owner's bits are added and the others kept.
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
    if (S_ISLNK(info.st_mode)) continue;
    // Only the two write bits are cleared: 0775 becomes 0755, and an entry without them is not
    // touched. A folder is changed before it is listed.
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
  // Builds the path up one part at a time: "/opt/x/../app" is normalised first, then "/opt" and
  // "/opt/app" are made in turn. The root is skipped, as is the empty last part that a trailing
  // slash leaves.
  for (const std::filesystem::path& part : path.lexically_normal()) {
    made /= part;
    if (part.empty() || part == made.root_path()) continue;
    if (::mkdir(made.c_str(), mode) == 0) {
      // mkdir applies the file-creation mask, so 0775 under mask 022 comes out as 0755; chmod
      // restores the exact mode.
      if (::chmod(made.c_str(), mode) != 0) return Failure{system_error_text(errno)};
      continue;
    }
    // Saved because stat may overwrite errno. If nothing is found at the name, mkdir's own error
    // is the one to report. stat follows links, so a link to a folder passes as an existing
    // folder.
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

Status make_private_folder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) {
    return Failure{system_error_text(errno)};
  }
  struct stat info {};
  // 0700 & 077 is 0 and passes; 0750 & 077 leaves 050 and is refused.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0) {
    return Failure{path.string() + " is not a private folder"};
  }
  return Ok{};
}

std::optional<FileIdentity> identity_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  // Inode numbers are unique only within one volume, so the device belongs to the identity.
  return FileIdentity{.device = info.st_dev, .inode = info.st_ino};
}

std::optional<FileIdentity> identity_at(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{.device = info.st_dev, .inode = info.st_ino};
}

Result<std::optional<FolderLock>> FolderLock::try_take(const std::filesystem::path& lock_file) {
  // The holder removes the file before it lets go, so a lock taken on a file
  // that is no longer the one at the path is worthless: open it again.
  for (;;) {
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      return Failure{system_error_text(errno)};
    }
    int rc = 0;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      // close may change errno, so the reason is kept before the descriptor goes.
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) {
        // Being held elsewhere is a successful result with an empty optional, not a Failure.
        return std::optional<FolderLock>();
      }
      return Failure{system_error_text(error)};
    }
    struct stat held {};
    struct stat named {};
    // Suppose this process opened the file while another held it, and the holder then unlinked it
    // and let go. The lock is now on a nameless inode, while a third process can create and lock a
    // new file at the path. The inodes differ, so the loop starts over.
    if (::fstat(fd, &held) == 0 && ::lstat(lock_file.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return std::optional<FolderLock>(FolderLock(lock_file, fd));
    }
    ::close(fd);
  }
}

// The source is left with -1, so its destructor neither removes the file nor releases the lock.
FolderLock::FolderLock(FolderLock&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

FolderLock::~FolderLock() {
  // The name must go before the lock does. In the opposite order another process could take the
  // lock in between, and the unlink would then remove the file it holds.
  if (fd_ >= 0) {
    ::unlink(path_.c_str());
    ::close(fd_);
  }
}

Status full_sync(int fd) {
  int result = 0;
  do {
    // The platform's flush returns nonzero with the reason in errno; only EINTR repeats it.
    result = flush_to_storage(fd);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    return Failure{system_error_text(errno)};
  }
  return Ok{};
}

}  // namespace marovane
