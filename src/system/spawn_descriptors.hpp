// Which descriptors a spawned child gets: its three standard streams and
// nothing else, so that the installer's sockets, log and pipes never leak into
// the tools it runs.
#pragma once

#include <spawn.h>

namespace marovane {

// Adds to a spawn's file actions and attributes what closes every descriptor
// in the child except 0, 1 and 2. Call after the actions that set up the
// standard streams (they run first). Gives 0 or an errno value.
int spawn_only_standard_streams(posix_spawn_file_actions_t& actions, posix_spawnattr_t& attributes);

}  // namespace marovane
