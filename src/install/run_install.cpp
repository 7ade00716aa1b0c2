#include "install/run_install.hpp"

#include <optional>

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

namespace marovane {
namespace {

// Step 9: the image stays attached throughout; the caller detaches it after.
Status replace_app(const Tools& tools, const std::filesystem::path& bundle,
                   const InstallPaths& paths, const std::filesystem::path& dir,
                   const LoopProxy& proxy) {
  if (Status prepared = prepare_install_folder(dir, paths); !prepared) return prepared;
  if (Status copied = copy_app(tools, bundle, paths.staging, proxy); !copied) return copied;
  quit_running_copy(tools);
  return swap_in(paths);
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

InstallOutcome run_install(const InstallRequest& request, const InstallServices& services,
                           const CancelFlag& cancel, const LoopProxy& proxy) {
  const Tools& tools = services.tools;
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
  if (Status downloaded = download_package(services.server, package, image, cancel, proxy);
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
  if (Status attached = attach_image(tools, image, mount_point); !attached) {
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
  const Status replaced = replace_app(tools, *bundle, paths, dir, proxy);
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

}  // namespace marovane
