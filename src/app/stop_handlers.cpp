/*
 * Handles the page's cancel, close and launch messages. Close and launch finish by posting a Close
 * event, so the installer ends from the main loop and not inside a handler.
 */
#include <mutex>
#include <optional>

#include "app/handlers.hpp"
#include "install/launch_app.hpp"

namespace marovane {

void handle(AppContext& context, const PageMessage::Cancel&) { context.cancel.set(); }

void handle(AppContext& context, const PageMessage::Close&) {
  context.cancel.set();
  context.proxy.post(LoopEvent{LoopEvent::Close{}});
}

void handle(AppContext& context, const PageMessage::Launch&) {
  std::optional<std::filesystem::path> target;
  {
    // The target is copied out so that the lock is not held while the application is launched.
    const std::lock_guard lock(context.state.mutex);
    target = context.state.launch_target;
  }
  if (target) {
    launch_app(
        context.tools, [&log = context.log](std::string_view line) { log.line(line); }, *target);
  }
  context.proxy.post(LoopEvent{LoopEvent::Close{}});
}

}  // namespace marovane
