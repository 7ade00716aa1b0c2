// Folders and files only this user can reach, made so that nothing already at
// the name (a folder or a link someone else put there) is ever taken over.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "core/result.hpp"

namespace marovane {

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

}  // namespace marovane
