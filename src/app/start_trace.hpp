// Marks on the way from the process's start to the first frame. The installer
// links the body that does nothing; the window benchmark builds a variant
// that prints each mark with its time, to see where the start's time goes.
#pragma once

#include <string_view>

namespace marovane {

// Main thread, or the thread that built what the mark names.
void start_trace(std::string_view mark);

}  // namespace marovane
