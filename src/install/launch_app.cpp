/*
 * Passes the bundle's path to tools.open as its single argument through start_detached; success
 * leaves no log line.
 */
#include "install/launch_app.hpp"

#include "system/processes.hpp"

namespace marovane {

void launch_app(const Tools& tools, const LogLine& log, const std::filesystem::path& bundle) {
  if (Status started = start_detached(tools.open, {bundle.string()}); !started) {
    log("launch failed: " + started.error());
  }
}

}  // namespace marovane
