// What the page is told before any of its scripts runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "system/places.hpp"

namespace marovane {

struct InstalledCopy {
  std::string version;
  std::filesystem::path dir;
};

// The LaunchContext object. Never fails: a lookup that cannot be done gives
// null. Any thread (the start sequence runs it beside the window's start);
// runs plutil and hdiutil and waits for each.
Json build_launch_context(const Tools& tools);

// "window.MAROVANE_INSTALLER = {json};"
std::string launch_context_script(const Json& context);

// "/Applications" when the user may write to it, else HOME/Applications, else
// "/Applications". Not created.
std::filesystem::path default_install_folder();

// The version of folder/Marovane.app as its Info.plist says, read with plutil
// (read_bundle_version).
std::optional<InstalledCopy> find_installed_copy(const std::filesystem::path& folder,
                                                 const Tools& tools);

// The release this installer was downloaded for, from the name of the disk
// image it runs from (hdiutil info).
std::optional<std::string> find_requested_version(const Tools& tools);

// The walk over hdiutil info's text for an executable at the given path.
std::optional<std::string> requested_version_from_image_info(
    std::string_view info, const std::filesystem::path& executable);

// "marovane_installer_" (any case) followed by a release version.
std::optional<std::string> version_from_image_name(std::string_view name);

}  // namespace marovane
