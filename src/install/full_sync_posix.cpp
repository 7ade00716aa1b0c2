#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "install/full_sync.hpp"

namespace marovane {

Status full_sync(int fd) {
  int result = 0;
  do {
#ifdef F_FULLFSYNC
    result = ::fcntl(fd, F_FULLFSYNC);
#else
    result = ::fsync(fd);
#endif
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    return Failure{std::system_category().message(errno)};
  }
  return Ok{};
}

}  // namespace marovane
