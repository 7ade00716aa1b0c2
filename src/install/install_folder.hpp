// Whether an install folder that already exists may receive the application:
// a folder that any user may write to would let another account move the
// installed bundle aside and put its own in its place.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/result.hpp"

namespace marovane {

inline constexpr std::string_view FOLDER_WRITABLE_BY_OTHERS =
    "the install folder is writable by other users";

// Refuses (FOLDER_WRITABLE_BY_OTHERS) an existing folder (links followed) that
// others may write to and that is not sticky; logs one line for one that its
// group may write to ("/Applications" is, for the admin group, by design). A
// folder that does not exist yet passes: it is made 0755. Install worker.
Status check_install_folder(const std::filesystem::path& dir,
                            const std::function<void(std::string_view line)>& log);

}  // namespace marovane
