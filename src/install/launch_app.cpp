#include "install/launch_app.hpp"

#include <mutex>
#include <optional>

#include "system/run_tool.hpp"

namespace marovane {

void launch_app(const Tools& tools, const LogLine& log, const std::filesystem::path& bundle) {
  if (Status started = start_detached(tools.open, {bundle.string()}); !started) {
    log("launch failed: " + started.error());
  }
}

void on_launch(InstallerState& state, const Tools& tools, const LogLine& log,
               const LoopProxy& proxy) {
  std::optional<std::filesystem::path> target;
  {
    const std::lock_guard lock(state.mutex);
    target = state.launch_target;
  }
  if (target) {
    launch_app(tools, log, *target);
  }
  proxy.post(LoopEvent{LoopEvent::Close{}});
}

}  // namespace marovane
