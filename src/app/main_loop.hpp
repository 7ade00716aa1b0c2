// The main loop's handler: the one consumer of the loop's queue.
#pragma once

#include "app/app_context.hpp"
#include "bridge/dispatch.hpp"

namespace marovane {

// The routing table for this context's message handlers.
Routes make_routes(AppContext& context);

// Ends the process with status 0: the cancel flag is set first; workers are not waited for.
[[noreturn]] void end_installer(AppContext& context);

// Runs the loop on the first thread; never returns.
[[noreturn]] void run_main_loop(AppContext& context);

}  // namespace marovane
