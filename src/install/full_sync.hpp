// Asking the file system to put a file's data on permanent storage.
#pragma once

#include "core/result.hpp"

namespace marovane {

// The strongest flush the platform offers for the open file (the full
// synchronisation control where there is one, else fsync), repeated while a
// signal interrupts it. Fails with the system's description of the error.
Status full_sync(int fd);

}  // namespace marovane
