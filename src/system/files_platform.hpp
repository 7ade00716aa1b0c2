// What each platform's body of the files concern gives the portable one
// (files.cpp): files_linux.cpp and files_apple.cpp each define these. Only the
// system layer's own bodies include this.
#pragma once

namespace marovane {

// One call of the strongest flush the platform offers for the open file: 0,
// or -1 with errno set.
int flush_to_storage(int fd);

}  // namespace marovane
