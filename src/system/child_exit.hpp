// Waiting for a child process to end, with a time limit, without reaping it.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace marovane {

// Blocks until the child can be reaped or the time has passed, whichever comes
// first; the child is left for waitpid to reap. Returns at once when the pid
// is not a waitable child of ours. Any thread.
void wait_for_child_exit(pid_t pid, std::chrono::milliseconds limit);

}  // namespace marovane
