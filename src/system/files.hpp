// Files and folders: owned descriptors, folder trees made and removed,
// private folders, the install folder's lock, swapping two names, and putting
// data on storage.
//
// Bodies: files.cpp (any POSIX system), with the platform's part in
// files_linux.cpp and files_apple.cpp.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/result.hpp"

namespace marovane {

// --------------------------------------------------------------------------
// Owning a file descriptor, and writing a whole buffer to one.

// A file descriptor that closes itself; -1 owns nothing. Movable, not copyable.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Closes what it owns (close errors are not reported) and takes fd.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Writes all of data, retrying partial and interrupted writes. Fails with the
// system's description of the first other error; what was written stays.
Status write_all(int fd, std::string_view data);

// --------------------------------------------------------------------------
// Folder trees the installer makes and removes in folders it owns: folders
// made with exact permission bits whatever the file-creation mask, trees
// removed whole even where their owner took write permission away, and write
// permission for group and others taken off a whole tree.

// Creates the folder and every missing parent, each with exactly `mode`
// (never narrowed by the file-creation mask); folders that already exist keep
// their own. Fails with the system's description of the first error ("Not a
// directory" when a file stands in the way).
Status make_folders(const std::filesystem::path& path, mode_t mode);

// Why a tree could not be removed: the first entry that stayed, and the errno.
struct RemovalFailure {
  std::string text;  // "{entry}: {the system's description}"
  int error = 0;
};

// Removes what is at the path (a folder with everything below it), never
// following a link. Before a folder is entered, the owner's read, write and
// search permissions are added to it, so a read-only folder inside goes too.
// An entry that cannot be removed does not stop the rest; the first such one
// is the failure. Nothing at the path is success.
Expected<Ok, RemovalFailure> remove_tree(const std::filesystem::path& path);

// Takes write permission for group and others off the folder and every entry
// below it (links are left as they are: their own bits are never used).
// Fails with "{entry}: {the system's description}" for the first entry that
// could not be read or changed (the folder itself included); the walk stops
// there.
Status remove_shared_write(const std::filesystem::path& path);

// --------------------------------------------------------------------------
// Folders and files only this user can reach, made so that nothing already at
// the name (a folder or a link someone else put there) is ever taken over.

// Makes the folder with mode 0700, failing when anything is at the name (the
// system's description, "File exists"), then checks with lstat that it is a
// real folder owned by this user ("{path} is not a private folder"). The
// parent must exist.
Status make_private_folder(const std::filesystem::path& path);

// Device and inode of one file, to tell later whether a name still leads to
// the same file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of an open descriptor; nothing when fstat fails.
std::optional<FileIdentity> identity_of(int fd);

// The identity of what is at the path itself (links not followed); nothing
// when lstat fails.
std::optional<FileIdentity> identity_at(const std::filesystem::path& path);

// --------------------------------------------------------------------------
// An exclusive advisory lock (flock) on a lock file, so that two installer
// processes never work on the same install folder at once. The lock goes with
// the process: a killed holder releases it with its descriptors.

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

// --------------------------------------------------------------------------
// Swapping two names in one step: after a successful call each name holds what
// the other held, and no observer (nor a process killed at any instant) ever
// sees either name missing. Both paths must exist and lie on one volume.

// Exchanges the two paths atomically. Gives no error on success; otherwise
// the system's error, nothing changed. A file system that cannot exchange
// gives std::errc::not_supported or std::errc::invalid_argument (see
// exchange_unsupported), and the caller then falls back to plain renames.
std::error_code exchange_paths(const std::filesystem::path& first,
                               const std::filesystem::path& second);

// True for the errors with which a file system refuses the exchange itself
// (as opposed to a missing path or a permission problem).
bool exchange_unsupported(std::error_code error);

// --------------------------------------------------------------------------
// Putting a file's data on storage: the kernel's write-back started while the
// file is still being written, so that a final flush has little left to do,
// and that flush.

// Asks the system to begin writing [offset, offset + length) of the open file
// to storage without waiting for it, then waits until the range of the same
// length `behind` bytes earlier is on storage, so the dirty pages of a growing
// file stay few. A no-op where the system has no such request (the final full flush
// then does all of it). Errors are ignored: the final flush reports them.
void start_write_back(int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t behind);

// Writes back everything not yet on storage on the volume that holds the open
// file, and waits for it: one pass that lets the file system commit many files
// at once, so that flushing each of them afterwards finds little left to do. A
// no-op where the system has no such request. Errors are ignored: the flushes
// that follow report them.
void write_back_volume(int fd);

// The strongest flush the platform offers for the open file (the full
// synchronisation control where there is one, else fsync), repeated while a
// signal interrupts it. Fails with the system's description of the error.
Status full_sync(int fd);

}  // namespace marovane
