#include <unistd.h>

#include "system/spawn_descriptors.hpp"

namespace marovane {

int spawn_only_standard_streams(posix_spawn_file_actions_t& actions,
                                posix_spawnattr_t& attributes) {
  // With POSIX_SPAWN_CLOEXEC_DEFAULT every descriptor closes in the child
  // unless a file action names it: the dup2 and open actions onto 0, 1 and 2
  // do; inheriting them unchanged covers the streams that keep the
  // installer's own (an inherit action on a redirected stream changes nothing).
  constexpr int STANDARD_STREAMS[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  for (int fd : STANDARD_STREAMS) {
    if (const int rc = ::posix_spawn_file_actions_addinherit_np(&actions, fd); rc != 0) {
      return rc;
    }
  }
  return ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_CLOEXEC_DEFAULT);
}

}  // namespace marovane
