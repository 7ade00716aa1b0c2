// The portable way to wait for a child's end with a time limit: look without
// reaping, nap briefly, look again.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace marovane {

// Looks every 5 ms; the end is noticed within that.
inline void wait_for_child_exit_by_looking(pid_t pid, std::chrono::milliseconds limit) {
  constexpr auto NAP = std::chrono::milliseconds(5);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the child to be reaped by its owner.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return;  // not a child of ours, or already reaped
    }
    if (info.si_pid == pid) return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(NAP, deadline - now));
  }
}

}  // namespace marovane
