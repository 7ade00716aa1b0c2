/*
 * Asks plutil for one key of the bundle's property list and turns its output into a version or
 * nothing.
 */
#include "install/bundle_version.hpp"

#include "system/processes.hpp"

namespace marovane {

std::optional<std::string> read_bundle_version(const Tools& tools,
                                               const std::filesystem::path& bundle) {
  const Result<std::string> output =
      run_tool(tools.plutil, {"-extract", "CFBundleShortVersionString", "raw", "-o", "-",
                              (bundle / "Contents" / "Info.plist").string()});
  // run_tool writes U+FFFD for every byte that is not UTF-8.
  if (!output || output->find("\xEF\xBF\xBD") != std::string::npos) {
    // A version that really contains U+FFFD is refused as well, as the two cases look alike here.
    return std::nullopt;
  }
  std::string version = trim(*output);
  if (version.empty()) {
    return std::nullopt;
  }
  return version;
}

}  // namespace marovane
