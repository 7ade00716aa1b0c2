// The main loop's handler: the one consumer of the loop's queue.
#pragma once

#include "app/app_context.hpp"
#include "bridge/dispatch.hpp"

namespace marovane {

// The routing table for this context's message handlers.
Routes make_routes(AppContext& context);

// Ends the process with status 0, within about three seconds: the cancel flag
// is set, a swap in flight is let finish and a running copy stopped, an
// attached image is detached and the work folder removed (what the time does
// not allow is left); workers are not waited for otherwise. Main thread.
[[noreturn]] void end_installer(AppContext& context);

// Runs the loop on the first thread; never returns.
[[noreturn]] void run_main_loop(AppContext& context);

}  // namespace marovane
