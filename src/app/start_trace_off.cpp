/*
 * Leaves every start mark without effect, so callers need no condition.
 */
#include "app/start_trace.hpp"

namespace marovane {

void start_trace(std::string_view) {}

}  // namespace marovane
