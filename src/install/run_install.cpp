#include "install/run_install.hpp"

#include <optional>
#include <utility>

#include "core/constants.hpp"
#include "install/bundle_version.hpp"
#include "install/disk_image.hpp"
#include "install/dock.hpp"
#include "install/download_package.hpp"
#include "install/install_cleanup.hpp"
#include "install/install_folder.hpp"
#include "install/replace_app.hpp"
#include "server/server_client.hpp"
#include "system/files.hpp"
#include "system/places.hpp"

namespace marovane {
namespace {

InstallFailure failure(FailureReason reason, std::string detail) {
  return InstallFailure{.reason = reason, .detail = std::move(detail)};
}

// The downloaded package in the work folder, and the identity of the file its
// checked bytes were written to.
struct CheckedImage {
  std::filesystem::path work_folder;
  std::filesystem::path path;
  std::optional<FileIdentity> written;
};

// The image must still be the very file the checked bytes were written to.
Status image_unchanged(const CheckedImage& image) {
  if (!image.written || identity_at(image.path) != image.written) {
    return Failure{"the disk image changed after its check"};
  }
  return Ok{};
}

// The install folder is an absolute path that no other user may change,
// with room for the application.
std::optional<InstallFailure> check_folder(const std::filesystem::path& dir, const LogLine& log) {
  if (!is_install_folder_path(dir.native())) {
    return failure(FailureReason::Install, std::string(NOT_AN_ABSOLUTE_PATH));
  }
  if (Status safe = check_install_folder(dir, log); !safe) {
    return failure(FailureReason::Install, safe.error());
  }
  if (const auto free = free_space(dir); free && *free < REQUIRED_BYTES) {
    return failure(FailureReason::Disk, "");
  }
  return std::nullopt;
}

// The package the server names for this request, announced to the log and the
// progress.
Expected<Package, InstallFailure> authorised_package(const InstallRequest& request,
                                                     const InstallServices& services,
                                                     InstallProgress& progress) {
  ServerResult<Package> answer =
      services.server.request_package(services.verifier, request.version);
  if (!answer) {
    return failure(FailureReason::Download, to_text(answer.error()));
  }
  const Package& package = *answer;
  services.log("package " + package.version + " " + package.filename + " (" +
               std::to_string(package.size_bytes) + " bytes)");
  progress.download_started(package.size_bytes, package.version);
  return std::move(*answer);
}

// The package's disk image, downloaded and checked, in a new work folder
// that the clean-up removes.
Expected<CheckedImage, InstallFailure> download_image(const InstallServices& services,
                                                      const Package& package,
                                                      const CancelFlag& cancel,
                                                      InstallProgress& progress,
                                                      InstallCleanup& cleanup) {
  const Result<WorkFolder> work = cleanup.create_work_folder(temporary_folder());
  if (!work) {
    return failure(FailureReason::Download, work.error());
  }
  CheckedImage image{
      .work_folder = work->path(), .path = work->path() / package.filename, .written = {}};
  if (DownloadResult downloaded =
          download_package(services.server, package, image.path, cancel, progress, services.log,
                           services.resume, &image.written);
      !downloaded) {
    if (const auto* failed = std::get_if<Failure>(&downloaded.error())) {
      return failure(FailureReason::Download, failed->text);
    }
    return failure(FailureReason::Cancelled, "");
  }
  progress.verified();
  return image;
}

// The checked image attached beside it in the work folder (the clean-up
// detaches it), still that file once attached, and its bundle, checked.
Expected<std::filesystem::path, InstallFailure> mount_bundle(const Tools& tools,
                                                             const CheckedImage& image,
                                                             InstallCleanup& cleanup) {
  const std::filesystem::path mount_point = image.work_folder / "mount";
  if (Status unchanged = image_unchanged(image); !unchanged) {
    return failure(FailureReason::Install, unchanged.error());
  }
  if (Status attached = cleanup.attach(image.path, mount_point); !attached) {
    return failure(FailureReason::Install, attached.error());
  }
  if (Status unchanged = image_unchanged(image); !unchanged) {
    return failure(FailureReason::Install, unchanged.error());
  }
  Result<std::filesystem::path> bundle = find_bundle(mount_point);
  if (!bundle) {
    return failure(FailureReason::Install, bundle.error());
  }
  if (Status signed_ok = verify_code_signature(tools, *bundle); !signed_ok) {
    return failure(FailureReason::Install, signed_ok.error());
  }
  return std::move(*bundle);
}

// The bundle put in place of the installed one (the image is detached as soon
// as the copy is done), then the Dock and the installed version.
InstallOutcome install_bundle(const InstallRequest& request, const InstallServices& services,
                              const Package& package, const std::filesystem::path& bundle,
                              InstallProgress& progress, InstallCleanup& cleanup) {
  const InstallPaths paths = InstallPaths::in(request.dir);
  const Status replaced = replace_app(services.tools, bundle, request.dir, progress, services.log);
  cleanup.detach();
  if (!replaced) {
    return failure(FailureReason::Install, replaced.error());
  }
  if (request.options.dock) {
    add_to_dock(services.tools, paths.installed);
  }
  std::string version =
      read_bundle_version(services.tools, paths.installed).value_or(package.version);
  progress.finished();
  return Installed{.app_path = paths.installed, .version = std::move(version)};
}

}  // namespace

bool is_install_folder_path(std::string_view dir) {
  return !dir.empty() && dir.front() == '/' && dir.find('\0') == std::string_view::npos;
}

InstallOutcome run_install(const InstallRequest& request, const InstallServices& services,
                           const CancelFlag& cancel, InstallProgress& progress) {
  if (std::optional<InstallFailure> refused = check_folder(request.dir, services.log)) {
    return std::move(*refused);
  }
  const Expected<Package, InstallFailure> package = authorised_package(request, services, progress);
  if (!package) {
    return package.error();
  }
  InstallCleanup cleanup(services.tools);
  const Expected<CheckedImage, InstallFailure> image =
      download_image(services, *package, cancel, progress, cleanup);
  if (!image) {
    return image.error();
  }
  const Expected<std::filesystem::path, InstallFailure> bundle =
      mount_bundle(services.tools, *image, cleanup);
  if (!bundle) {
    return bundle.error();
  }
  return install_bundle(request, services, *package, *bundle, progress, cleanup);
}

}  // namespace marovane
