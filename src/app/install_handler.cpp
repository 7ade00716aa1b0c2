#include <mutex>
#include <thread>

#include "app/handlers.hpp"
#include "bridge/page_event.hpp"

namespace marovane {

void install_worker(const InstallRequest& request, const InstallServices& services,
                    InstallerState& state, const CancelFlag& cancel, const LoopProxy& proxy) {
  InstallOutcome outcome = run_install(request, services, cancel, proxy);
  const std::lock_guard lock(state.mutex);
  state.busy = false;
  if (auto* installed = std::get_if<Installed>(&outcome)) {
    state.launch_target = installed->app_path;
    services.log("installed " + installed->version + " at " + installed->app_path.string());
    send_page_event(proxy, installed_event(request.dir, installed->version));
  } else {
    Json& failed = std::get<Json>(outcome);
    services.log("install failed: " + write_json(failed));
    send_page_event(proxy, std::move(failed));
  }
}

void on_install(const InstallRequest& request, InstallServices services, InstallerState& state,
                CancelFlag& cancel, LoopProxy proxy) {
  {
    const std::lock_guard lock(state.mutex);
    if (state.busy) return;
    state.busy = true;
  }
  cancel.clear();
  std::thread([request, services = std::move(services), &state, &cancel, proxy = std::move(proxy)] {
    install_worker(request, services, state, cancel, proxy);
  }).detach();
}

}  // namespace marovane
