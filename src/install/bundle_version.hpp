// The version a Marovane bundle declares, read straight from its Info.plist.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "system/places.hpp"

namespace marovane {

// CFBundleShortVersionString of <bundle>/Contents/Info.plist through plutil,
// which reads the file itself (defaults goes through a preferences cache that
// can still hold the old bundle's value right after a swap). Trimmed; nothing
// when plutil cannot be started or ends with anything but 0, when its output
// is not UTF-8, or when the trimmed text is empty. Any thread.
std::optional<std::string> read_bundle_version(const Tools& tools,
                                               const std::filesystem::path& bundle);

}  // namespace marovane
