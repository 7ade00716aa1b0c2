#include "install/run_install.hpp"

#include <optional>

#include "core/constants.hpp"
#include "install/disk_image.hpp"
#include "install/dock.hpp"
#include "install/download_package.hpp"
#include "install/replace_app.hpp"
#include "install/work_folder.hpp"
#include "server/server_client.hpp"
#include "system/folders.hpp"
#include "system/free_space.hpp"

namespace marovane {
namespace {

InstallFailure failure(InstallFailure::Reason reason, std::string detail) {
  return InstallFailure{.reason = reason, .detail = std::move(detail)};
}

// Step 9: the image stays attached throughout; the caller detaches it after.
Status replace_app(const Tools& tools, const std::filesystem::path& bundle,
                   const InstallPaths& paths, const std::filesystem::path& dir,
                   InstallProgress& progress) {
  if (Status prepared = prepare_install_folder(dir, paths); !prepared) return prepared;
  if (Status copied = copy_app(tools, bundle, paths.staging, progress); !copied) return copied;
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

InstallOutcome run_install(const InstallJob& job, const InstallServices& services,
                           const CancelFlag& cancel, InstallProgress& progress) {
  using Reason = InstallFailure::Reason;
  const Tools& tools = services.tools;
  const std::filesystem::path& dir = job.dir;

  if (const auto free = free_space(dir); free && *free < REQUIRED_BYTES) {
    return failure(Reason::Disk, "");
  }

  ServerResult<Package> answer = services.server.request_package(services.verifier, job.version);
  if (!answer) {
    return failure(Reason::Download, to_text(answer.error()));
  }
  const Package& package = *answer;
  services.log("package " + package.version + " " + package.filename + " (" +
               std::to_string(package.size_bytes) + " bytes)");
  progress.download_started(package.size_bytes, package.version);

  const Result<WorkFolder> work = WorkFolder::create(temporary_folder());
  if (!work) {
    return failure(Reason::Download, work.error());
  }

  const std::filesystem::path image = work->path() / package.filename;
  if (DownloadResult downloaded =
          download_package(services.server, package, image, cancel, progress);
      !downloaded) {
    std::error_code ignored;
    std::filesystem::remove(image, ignored);
    work->remove();
    if (const auto* failed = std::get_if<Failure>(&downloaded.error())) {
      return failure(Reason::Download, failed->text);
    }
    return failure(Reason::Cancelled, "");
  }
  progress.verified();

  const std::filesystem::path mount_point = work->path() / "mount";
  if (Status attached = attach_image(tools, image, mount_point); !attached) {
    work->remove();
    return failure(Reason::Install, attached.error());
  }
  const Result<std::filesystem::path> bundle = checked_bundle(tools, mount_point);
  if (!bundle) {
    detach_image(tools, mount_point);
    work->remove();
    return failure(Reason::Install, bundle.error());
  }

  const InstallPaths paths = InstallPaths::in(dir);
  const Status replaced = replace_app(tools, *bundle, paths, dir, progress);
  detach_image(tools, mount_point);
  if (!replaced) {
    work->remove();
    return failure(Reason::Install, replaced.error());
  }

  if (job.dock) {
    add_to_dock(tools, paths.installed);
  }
  std::string version = read_bundle_version(tools, paths.installed).value_or(package.version);
  progress.finished();
  work->remove();
  return Installed{.app_path = paths.installed, .version = std::move(version)};
}

}  // namespace marovane
