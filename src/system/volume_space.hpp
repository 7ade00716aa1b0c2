// The bytes an unprivileged user may still write on the volume holding an
// existing path; nothing when the volume's statistics cannot be read. The
// one system call behind free_space. Bodies: volume_space_posix.cpp
// (statvfs), volume_space_apple.cpp (the volume's available capacity for
// important usage, which counts purgeable space as the Finder does; statfs,
// whose counts are 64-bit there, when that cannot be read).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace marovane {

std::optional<std::uint64_t> volume_available_bytes(const std::filesystem::path& existing);

}  // namespace marovane
