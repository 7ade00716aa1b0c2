// Places the installer finds through the system.
#pragma once

#include <filesystem>
#include <optional>

namespace marovane {

// The user's temporary folder: TMPDIR when it is an absolute path, else the
// system's per-user temporary folder where there is one, else "/tmp". So it
// is always absolute, and no path under it begins with "-".
std::filesystem::path temporary_folder();

// The path of the running executable, or nothing when the system cannot tell.
std::optional<std::filesystem::path> executable_path();

}  // namespace marovane
