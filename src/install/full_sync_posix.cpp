/*
 * Chooses the flush call at compile time, by whether fcntl.h defines F_FULLFSYNC.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "install/full_sync.hpp"
#include "system/error_text.hpp"

namespace marovane {

Status full_sync(int fd) {
  int result = 0;
  do {
#ifdef F_FULLFSYNC
    // On macOS, plain fsync may leave data in the drive's cache.
    result = ::fcntl(fd, F_FULLFSYNC);
#else
    result = ::fsync(fd);
#endif
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    return Failure{system_error_text(errno)};
  }
  return Ok{};
}

}  // namespace marovane
