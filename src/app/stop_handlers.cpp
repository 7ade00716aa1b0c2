#include <mutex>
#include <optional>

#include "app/handlers.hpp"
#include "install/launch_app.hpp"

namespace marovane {

void on_cancel(CancelFlag& cancel) { cancel.set(); }

void on_close(CancelFlag& cancel, const LoopProxy& proxy) {
  cancel.set();
  proxy.post(LoopEvent{LoopEvent::Close{}});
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
