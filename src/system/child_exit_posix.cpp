/*
 * Meets the timed wait by polling alone, without a process descriptor.
 */
#include "system/child_exit.hpp"
#include "system/child_exit_poll.hpp"

namespace marovane {

void wait_for_child_exit(pid_t pid, std::chrono::milliseconds limit) {
  wait_for_child_exit_by_looking(pid, limit);
}

}  // namespace marovane
