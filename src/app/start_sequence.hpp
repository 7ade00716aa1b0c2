// The installer's entry: builds everything in order on the first thread and
// hands control to the main loop.
#pragma once

#include "app/settings.hpp"
#include "platform/platform.hpp"

namespace marovane {

// Never returns: the process ends from inside the main loop (status 0) or
// after a fatal alert (status 1).
[[noreturn]] void run_installer(platform::Shell& shell, const Settings& settings);

}  // namespace marovane
