#include "install/run_install.hpp"

#include <optional>
#include <system_error>
#include <thread>

#include "bridge/page_event.hpp"
#include "core/constants.hpp"
#include "install/disk_image.hpp"
#include "install/dock.hpp"
#include "install/download_package.hpp"
#include "install/progress_event.hpp"
#include "install/replace_app.hpp"
#include "install/work_folder.hpp"
#include "server/server_client.hpp"
#include "system/folders.hpp"
#include "system/free_space.hpp"
#include "system/private_folder.hpp"

namespace marovane {
namespace {

// The image must still be the very file the checked bytes were written to.
Status image_unchanged(const std::filesystem::path& image,
                       const std::optional<FileIdentity>& written) {
  if (!written || identity_at(image) != written) {
    return Failure{"the disk image changed after its check"};
  }
  return Ok{};
}

// Step 8 up to the attach: only the checked image is attached, and it is
// still that file once attached.
Status attach_checked_image(const Tools& tools, const std::filesystem::path& image,
                            const std::optional<FileIdentity>& written,
                            const std::filesystem::path& mount_point) {
  if (Status unchanged = image_unchanged(image, written); !unchanged) return unchanged;
  if (Status attached = attach_image(tools, image, mount_point); !attached) return attached;
  if (Status unchanged = image_unchanged(image, written); !unchanged) {
    detach_image(tools, mount_point);
    return unchanged;
  }
  return Ok{};
}

// Step 8 after a successful attach: the bundle, checked.
Result<std::filesystem::path> checked_bundle(const Tools& tools,
                                             const std::filesystem::path& mount_point) {
  Result<std::filesystem::path> bundle = find_bundle(mount_point);
  if (!bundle) return bundle;
  if (Status signed_ok = verify_code_signature(tools, *bundle); !signed_ok) {
    return Failure{signed_ok.error()};
  }
  return bundle;
}

}  // namespace

bool is_install_folder_path(std::string_view dir) {
  return !dir.empty() && dir.front() == '/' && dir.find('\0') == std::string_view::npos;
}

InstallOutcome run_install(const InstallRequest& request, const InstallServices& services,
                           const CancelFlag& cancel, const LoopProxy& proxy) {
  const Tools& tools = services.tools;
  if (!is_install_folder_path(request.dir)) {
    return failed_event(FailureReason::Install, std::string(NOT_AN_ABSOLUTE_PATH));
  }
  const std::filesystem::path dir = request.dir;

  if (const auto free = free_space(dir); free && *free < REQUIRED_BYTES) {
    return failed_event(FailureReason::Disk, "");
  }

  ServerResult<Package> answer =
      services.server.request_package(services.verifier, request.version);
  if (!answer) {
    return failed_event(FailureReason::Download, to_text(answer.error()));
  }
  const Package& package = *answer;
  services.log("package " + package.version + " " + package.filename + " (" +
               std::to_string(package.size_bytes) + " bytes)");
  send_page_event(proxy, download_started_event(package.size_bytes, package.version));

  const Result<WorkFolder> work = WorkFolder::create(temporary_folder());
  if (!work) {
    return failed_event(FailureReason::Download, work.error());
  }

  const std::filesystem::path image = work->path() / package.filename;
  std::optional<FileIdentity> written;
  if (Status downloaded =
          download_package(services.server, package, image, cancel, proxy, &written);
      !downloaded) {
    std::error_code ignored;
    std::filesystem::remove(image, ignored);
    work->remove();
    if (downloaded.error() == "cancelled") {
      return failed_event(FailureReason::Cancelled, "");
    }
    return failed_event(FailureReason::Download, downloaded.error());
  }
  send_page_event(proxy, progress_event(InstallPhase::Verify, std::int64_t{100}));

  const std::filesystem::path mount_point = work->path() / "mount";
  if (Status attached = attach_checked_image(tools, image, written, mount_point); !attached) {
    work->remove();
    return failed_event(FailureReason::Install, attached.error());
  }
  const Result<std::filesystem::path> bundle = checked_bundle(tools, mount_point);
  if (!bundle) {
    detach_image(tools, mount_point);
    work->remove();
    return failed_event(FailureReason::Install, bundle.error());
  }

  const InstallPaths paths = InstallPaths::in(dir);
  const Status replaced = replace_app(tools, *bundle, dir, proxy, services.log);
  detach_image(tools, mount_point);
  if (!replaced) {
    work->remove();
    return failed_event(FailureReason::Install, replaced.error());
  }

  if (request.options.dock) {
    add_to_dock(tools, paths.installed);
  }
  std::string version = read_bundle_version(tools, paths.installed).value_or(package.version);
  send_page_event(proxy, progress_event(InstallPhase::Shortcuts, std::int64_t{100}));
  work->remove();
  return Installed{.app_path = paths.installed, .version = std::move(version)};
}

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
