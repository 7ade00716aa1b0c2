#include "install/disk_image.hpp"

#include <system_error>

#include "build_settings.hpp"
#include "core/constants.hpp"
#include "system/files.hpp"
#include "system/processes.hpp"

namespace marovane {

Status attach_image(const Tools& tools, const std::filesystem::path& image,
                    const std::filesystem::path& mount_point) {
  if (Status made = make_private_folder(mount_point); !made) {
    return made;
  }
  // The image's digest is checked already: -noverify skips hdiutil's own
  // checksum pass. hdiutil's helper keeps its output open as long as the image
  // stays attached, so its output is read only until hdiutil itself exits.
  const LimitedRun attached =
      run_tool_for(tools.hdiutil,
                   {"attach", "-readonly", "-nobrowse", "-noautoopen", "-noverify", "-mountpoint",
                    mount_point.string(), image.string()},
                   tools.attach_limit);
  if (attached) {
    return Ok{};
  }
  if (const auto* failed = std::get_if<Failure>(&attached.error())) {
    return *failed;
  }
  // Killed mid-way, the attach may still have mounted the image.
  constexpr std::chrono::seconds DETACH_LIMIT{30};
  detach_image(tools, mount_point, DETACH_LIMIT);
  return Failure{std::string(ATTACH_TIMED_OUT)};
}

Result<std::filesystem::path> find_bundle(const std::filesystem::path& mount_point) {
  std::filesystem::path bundle = mount_point / BUNDLE_NAME;
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(bundle, error))) {
    return Failure{"the disk image does not contain " + std::string(BUNDLE_NAME)};
  }
  return bundle;
}

std::string_view code_requirement() { return build::CODE_REQUIREMENT; }

Status verify_code_signature(const Tools& tools, const std::filesystem::path& bundle,
                             std::string_view requirement) {
  Arguments arguments{"--verify", "--deep", "--strict"};
  if (!requirement.empty()) {
    arguments.push_back("-R=" + std::string(requirement));
  }
  arguments.push_back(bundle.string());
  const Result<std::string> verified = run_tool(tools.codesign, arguments);
  if (!verified) {
    return Failure{verified.error()};
  }
  return Ok{};
}

void detach_image(const Tools& tools, const std::filesystem::path& mount_point,
                  std::optional<std::chrono::milliseconds> limit) {
  const Arguments arguments{"detach", "-quiet", "-force", mount_point.string()};
  if (limit) {
    (void)run_inheriting_for(tools.hdiutil, arguments, *limit);
  } else {
    (void)run_inheriting(tools.hdiutil, arguments);
  }
  std::error_code ignored;
  std::filesystem::remove(mount_point, ignored);  // only an empty folder goes
}

}  // namespace marovane
