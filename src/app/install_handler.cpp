#include <mutex>
#include <thread>

#include "app/handlers.hpp"
#include "app/page_progress.hpp"
#include "bridge/page_event.hpp"
#include "platform/install_activity.hpp"

namespace marovane {
namespace {

FailureReason page_reason(InstallFailure::Reason reason) {
  switch (reason) {
    case InstallFailure::Reason::Disk:
      return FailureReason::Disk;
    case InstallFailure::Reason::Download:
      return FailureReason::Download;
    case InstallFailure::Reason::Cancelled:
      return FailureReason::Cancelled;
    case InstallFailure::Reason::Install:
      return FailureReason::Install;
  }
  return FailureReason::Install;
}

InstallJob job_of(const InstallRequest& request) {
  return InstallJob{.dir = request.dir, .version = request.version, .dock = request.options.dock};
}

}  // namespace

void install_worker(const InstallRequest& request, const InstallServices& services,
                    InstallerState& state, const CancelFlag& cancel, const LoopProxy& proxy) {
  // Held until the final event is sent, whichever way the install ends.
  const platform::InstallActivity activity;
  PageProgress progress(proxy);
  InstallOutcome outcome = run_install(job_of(request), services, cancel, progress);
  const std::lock_guard lock(state.mutex);
  state.busy = false;
  if (auto* installed = std::get_if<Installed>(&outcome)) {
    state.launch_target = installed->app_path;
    services.log("installed " + installed->version + " at " + installed->app_path.string());
    send_page_event(proxy, installed_event(request.dir, installed->version));
  } else {
    const InstallFailure& failure = std::get<InstallFailure>(outcome);
    Json failed = failed_event(page_reason(failure.reason), failure.detail);
    services.log("install failed: " + write_json(failed));
    send_page_event(proxy, std::move(failed));
  }
}

bool on_install(const InstallRequest& request, InstallServices services, InstallerState& state,
                CancelFlag& cancel, LoopProxy proxy) {
  {
    const std::lock_guard lock(state.mutex);
    if (state.busy) return false;
    state.busy = true;
  }
  cancel.clear();
  std::thread([request, services = std::move(services), &state, &cancel, proxy = std::move(proxy)] {
    install_worker(request, services, state, cancel, proxy);
  }).detach();
  return true;
}

}  // namespace marovane
