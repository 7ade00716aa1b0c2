// Starting the kernel's write-back of a file's data while the file is still
// being written, so that a final flush has little left to do.
#pragma once

#include <cstdint>

namespace marovane {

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

}  // namespace marovane
