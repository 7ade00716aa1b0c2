// The downloaded disk image: attaching it read-only inside the work folder,
// finding the bundle at its top, checking the bundle's code signature, and
// detaching it again. Install worker only; each tool runs to completion.
#pragma once

#include <filesystem>

#include "core/result.hpp"
#include "system/tools.hpp"

namespace marovane {

inline constexpr std::string_view APP_BUNDLE_NAME = "Marovane.app";

// Creates the mount point (missing parents too, 0777 before the mask) and
// attaches the image there read-only, hidden and unopened. Failures: the file
// system's description, or run_tool's text for hdiutil. After a failure
// nothing is attached.
Status attach_image(const Tools& tools, const std::filesystem::path& image,
                    const std::filesystem::path& mount_point);

// The bundle at the top of the mounted image; it must be a folder (links
// followed). Fails with "the disk image does not contain Marovane.app".
Result<std::filesystem::path> find_bundle(const std::filesystem::path& mount_point);

// codesign's strict, deep verification of the bundle; any valid signature
// passes. Fails with run_tool's text for codesign.
Status verify_code_signature(const Tools& tools, const std::filesystem::path& bundle);

// Detaches whatever is mounted at the mount point (forced, quietly; the result
// ignored), then removes the mount point if it is empty. Never fails.
void detach_image(const Tools& tools, const std::filesystem::path& mount_point);

}  // namespace marovane
