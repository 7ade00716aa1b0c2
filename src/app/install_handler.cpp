/*
 * Runs an install on a detached thread and reports its end to the page. The handler claims the
 * busy flag and gives the thread its own request, services and proxy, but the shared state and
 * cancel flag by reference. The worker releases busy and sends the final event under one lock, so
 * no later install can be claimed in between.
 */
#include <mutex>
#include <thread>

#include "app/handlers.hpp"
#include "app/page_progress.hpp"
#include "install/run_install.hpp"
#include "platform/install_activity.hpp"

namespace marovane {
namespace {

InstallServices install_services(const AppContext& context) {
  return InstallServices{.tools = context.tools,
                         .server = *context.server,
                         .verifier = *context.verifier,
                         .log = [&log = context.log](std::string_view line) { log.line(line); },
                         .resume = {.first_wait = context.settings.resume_first_wait}};
}

void install_worker(const InstallRequest& request, const InstallServices& services,
                    InstallerState& state, const LoopProxy& proxy, const CancelFlag& cancel) {
  // Held until the final event is sent, whichever way the install ends.
  const platform::InstallActivity activity;
  PageProgress progress(proxy);
  InstallOutcome outcome = run_install(request, services, cancel, progress);
  // Taken only once run_install has returned, so the handler can still take the lock and drop a
  // second message meanwhile.
  const std::lock_guard lock(state.mutex);
  state.busy = false;
  if (auto* installed = std::get_if<Installed>(&outcome)) {
    state.launch_target = installed->app_path;
    services.log("installed " + installed->version + " at " + installed->app_path.string());
    send_page_event(proxy, installed_event(request.dir, installed->version));
  } else {
    const InstallFailure& failure = std::get<InstallFailure>(outcome);
    Json failed = failed_event(failure.reason, failure.detail);
    services.log("install failed: " + write_json(failed));
    send_page_event(proxy, std::move(failed));
  }
}

}  // namespace

void handle(AppContext& context, const PageMessage::Install& message) {
  {
    const std::lock_guard lock(context.state.mutex);
    // Test and set share one lock; a message that finds busy set is dropped without an event.
    if (context.state.busy) return;
    context.state.busy = true;
  }
  // Cleared after busy is claimed, or a dropped message would erase the running install's cancel,
  // and before the thread starts, or a new cancel could be lost.
  context.cancel.clear();
  context.replay.install_started();
  // The state and the flag live until the process ends (AppContext).
  std::thread([request = message.request, services = install_services(context),
               &state = context.state, &cancel = context.cancel, proxy = context.proxy] {
    install_worker(request, services, state, proxy, cancel);
  }).detach();
}

}  // namespace marovane
