// The downloaded disk image: attaching it read-only inside the work folder,
// finding the bundle at its top, checking the bundle's code signature, and
// detaching it again. Install worker only; each tool runs to completion.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "system/places.hpp"

namespace marovane {

// The text of an attach that did not end within Tools::attach_limit.
inline constexpr std::string_view ATTACH_TIMED_OUT = "the disk image could not be attached in time";

// Creates the mount point as a private folder (make_private_folder) and
// attaches the image there read-only, hidden, unopened and unverified (its
// digest is checked before), waiting at most Tools::attach_limit. Failures: the
// file system's description or make_private_folder's text, run_tool's text for
// hdiutil, or ATTACH_TIMED_OUT (the attach is then killed and whatever it
// mounted detached). After a failure nothing is attached.
Status attach_image(const Tools& tools, const std::filesystem::path& image,
                    const std::filesystem::path& mount_point);

// The bundle (BUNDLE_NAME) at the top of the mounted image; it must be a real
// folder (a symbolic link, even to a folder, is refused). Fails with "the disk
// image does not contain Marovane.app".
Result<std::filesystem::path> find_bundle(const std::filesystem::path& mount_point);

// The code requirement of this build (MAROVANE_CODE_REQUIREMENT); empty when
// any valid signature is accepted.
std::string_view code_requirement();

// codesign's strict, deep verification of the bundle; with a requirement,
// the bundle must also satisfy it ("-R=<requirement>"), else any valid
// signature passes. Fails with run_tool's text for codesign.
Status verify_code_signature(const Tools& tools, const std::filesystem::path& bundle,
                             std::string_view requirement = code_requirement());

// Detaches whatever is mounted at the mount point (forced, quietly; the result
// ignored), then removes the mount point if it is empty. Never fails. With a
// limit, hdiutil is killed when it has not ended by then, and the image may
// stay attached.
void detach_image(const Tools& tools, const std::filesystem::path& mount_point,
                  std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace marovane
