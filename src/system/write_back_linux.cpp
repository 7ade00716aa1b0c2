#include <fcntl.h>
#include <unistd.h>

#include "system/write_back.hpp"

namespace marovane {

void start_write_back(int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t behind) {
  (void)::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                          SYNC_FILE_RANGE_WRITE);
  if (offset >= behind) {
    // The older range, started by an earlier call, is waited for now.
    (void)::sync_file_range(
        fd, static_cast<off64_t>(offset - behind), static_cast<off64_t>(length),
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  }
}

void write_back_volume(int fd) { (void)::syncfs(fd); }

}  // namespace marovane
