#include "install/run_install.hpp"

#include <optional>

#include "core/constants.hpp"
#include "install/bundle_version.hpp"
#include "install/disk_image.hpp"
#include "install/dock.hpp"
#include "install/download_package.hpp"
#include "install/replace_app.hpp"
#include "install/work_folder.hpp"
#include "server/server_client.hpp"
#include "system/folders.hpp"
#include "system/free_space.hpp"
#include "system/private_folder.hpp"

namespace marovane {
namespace {

InstallFailure failure(InstallFailure::Reason reason, std::string detail) {
  return InstallFailure{.reason = reason, .detail = std::move(detail)};
}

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

InstallOutcome run_install(const InstallJob& job, const InstallServices& services,
                           const CancelFlag& cancel, InstallProgress& progress) {
  using Reason = InstallFailure::Reason;
  const Tools& tools = services.tools;
  if (!is_install_folder_path(job.dir.native())) {
    return failure(Reason::Install, std::string(NOT_AN_ABSOLUTE_PATH));
  }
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
  std::optional<FileIdentity> written;
  if (DownloadResult downloaded =
          download_package(services.server, package, image, cancel, progress, &written);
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
  if (Status attached = attach_checked_image(tools, image, written, mount_point); !attached) {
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
  const Status replaced = replace_app(tools, *bundle, dir, progress, services.log);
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
