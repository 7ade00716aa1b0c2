// Folder trees the installer makes and removes in folders it owns: folders
// made with exact permission bits whatever the file-creation mask, trees
// removed whole even where their owner took write permission away, and write
// permission for group and others taken off a whole tree.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace marovane {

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

}  // namespace marovane
