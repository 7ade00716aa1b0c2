// The main loop's handler: the one consumer of the loop's queue.
#pragma once

#include <string_view>

#include "app/app_context.hpp"

namespace marovane {

// Main thread: decodes one page message and calls its handler (handlers.hpp);
// a message that does not decode gets no answer and no log line.
void dispatch_message(AppContext& context, std::string_view text);

// Ends the process with status 0, within about three seconds: the cancel flag
// is set, a swap in flight is let finish and a running copy stopped, an
// attached image is detached and the work folder removed (what the time does
// not allow is left); workers are not waited for otherwise. Main thread.
[[noreturn]] void end_installer(AppContext& context);

// Runs the loop on the first thread; never returns.
[[noreturn]] void run_main_loop(AppContext& context);

}  // namespace marovane
