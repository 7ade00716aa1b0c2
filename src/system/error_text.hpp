// The system's own wording for an errno value: the one way the installer turns
// an errno (or the value of a system error code) into text.
#pragma once

#include <string>

namespace marovane {

// The text the system gives for the errno value `code`, e.g. "No space left on device".
std::string system_error_text(int code);

}  // namespace marovane
