// Putting a whole folder tree on permanent storage before it is moved into
// place, so that a power cut right after the move finds whole files.
#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace marovane {

// Flushes every file and folder below the root and the root itself (links
// are not followed: a link lives in its folder, which is flushed), several at
// a time, after one write-back of the whole volume where the system offers it
// (write_back_volume: the file system then commits the files together, and
// each flush finds little left to do), then asks for the platform's strongest flush on the root
// (see full_sync): where that is a flush of the drive's own cache, it covers every file flushed
// before it. Fails with "{entry}: {the system's description}" for the first entry that could not be
// opened or flushed. Any thread; the helper threads it starts have ended when it returns.
Status flush_tree(const std::filesystem::path& root);

// Opens the folder and asks for the platform's strongest flush of it (its
// entries: a rename into it survives a power cut). Fails with the system's
// description.
Status flush_folder(const std::filesystem::path& folder);

}  // namespace marovane
