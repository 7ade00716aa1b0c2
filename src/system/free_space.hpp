#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace marovane {

// Bytes available to an unprivileged user on the volume of the path, or of its
// nearest existing ancestor when it does not exist yet. Nothing when no
// ancestor exists (the empty path; a relative path whose first component is
// missing) or the volume's statistics cannot be read. Any thread.
std::optional<std::uint64_t> free_space(const std::filesystem::path& path);

}  // namespace marovane
