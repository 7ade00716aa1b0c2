#include "system/spawn_descriptors.hpp"

namespace marovane {

int spawn_only_standard_streams(posix_spawn_file_actions_t& actions, posix_spawnattr_t&) {
  // Runs after the dup2s onto 0, 1 and 2, so their sources close here too.
  return ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
}

}  // namespace marovane
