// Linux: a process file descriptor becomes readable when the child ends, so
// the wait wakes at that moment.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "system/child_exit.hpp"
#include "system/child_exit_poll.hpp"

namespace marovane {

void wait_for_child_exit(pid_t pid, std::chrono::milliseconds limit) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) {
    // Kernels before 5.3 have no process descriptors.
    wait_for_child_exit_by_looking(pid, limit);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    const int rc = ::poll(&ready, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (rc >= 0 || errno != EINTR) break;  // ended, timed out, or nothing to wait on
  }
  ::close(fd);
}

}  // namespace marovane
