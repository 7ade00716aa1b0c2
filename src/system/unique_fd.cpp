/*
 * Closes a held descriptor before taking another, and repeats write until the buffer is empty.
 */
#include "system/unique_fd.hpp"

#include <unistd.h>

#include <cerrno>

#include "system/error_text.hpp"

namespace marovane {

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
    // If write takes 3 of 10 bytes, the next pass sends the remaining 7.
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return Ok{};
}

}  // namespace marovane
