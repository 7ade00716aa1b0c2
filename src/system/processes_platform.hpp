// What each platform's body of the processes concern gives the portable one
// (processes.cpp): processes_linux.cpp and processes_apple.mm each define
// these. Only the system layer's own bodies include this.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <chrono>

namespace marovane {

// Adds to a spawn's file actions and attributes what closes every descriptor
// in the child except 0, 1 and 2. Call after the actions that set up the
// standard streams (they run first). Gives 0 or an errno value.
int spawn_only_standard_streams(posix_spawn_file_actions_t& actions, posix_spawnattr_t& attributes);

// The one limited wait for a child: blocks until the child can be reaped or
// the time has passed, whichever comes first; the child is left for waitpid
// to reap. Returns at once when the pid is not a waitable child of ours. Any
// thread.
void wait_for_child_exit(pid_t pid, std::chrono::milliseconds limit);

// The same wait on any POSIX system, by looking (without reaping) every 5 ms,
// so the end is noticed within that. Defined in processes.cpp for the bodies
// that have no way to be woken by the child's end.
void wait_for_child_exit_by_looking(pid_t pid, std::chrono::milliseconds limit);

}  // namespace marovane
