#include "install/disk_image.hpp"

#include <system_error>

#include "system/run_tool.hpp"

namespace marovane {

Status attach_image(const Tools& tools, const std::filesystem::path& image,
                    const std::filesystem::path& mount_point) {
  std::error_code error;
  std::filesystem::create_directories(mount_point, error);
  if (error) {
    return Failure{error.message()};
  }
  const Result<std::string> attached =
      run_tool(tools.hdiutil, {"attach", "-readonly", "-nobrowse", "-noautoopen", "-mountpoint",
                               mount_point.string(), image.string()});
  if (!attached) {
    return Failure{attached.error()};
  }
  return Ok{};
}

Result<std::filesystem::path> find_bundle(const std::filesystem::path& mount_point) {
  std::filesystem::path bundle = mount_point / APP_BUNDLE_NAME;
  std::error_code error;
  if (!std::filesystem::is_directory(bundle, error)) {
    return Failure{"the disk image does not contain Marovane.app"};
  }
  return bundle;
}

Status verify_code_signature(const Tools& tools, const std::filesystem::path& bundle) {
  const Result<std::string> verified =
      run_tool(tools.codesign, {"--verify", "--deep", "--strict", bundle.string()});
  if (!verified) {
    return Failure{verified.error()};
  }
  return Ok{};
}

void detach_image(const Tools& tools, const std::filesystem::path& mount_point) {
  (void)run_inheriting(tools.hdiutil, {"detach", "-quiet", "-force", mount_point.string()});
  std::error_code ignored;
  std::filesystem::remove(mount_point, ignored);  // only an empty folder goes
}

}  // namespace marovane
