// What each platform's body of the places concern gives the portable one
// (places.cpp): places_linux.cpp and places_apple.cpp each define these. Only
// the system layer's own bodies include this.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace marovane {

// The system's per-user temporary folder, where the system keeps one.
std::optional<std::filesystem::path> user_temporary_folder();

// The bytes an unprivileged user may still write on the volume holding an
// existing path; nothing when the volume's statistics cannot be read. The one
// system call behind free_space.
std::optional<std::uint64_t> volume_available_bytes(const std::filesystem::path& existing);

}  // namespace marovane
