// Swapping two names in one step: after a successful call each name holds what
// the other held, and no observer (nor a process killed at any instant) ever
// sees either name missing. Both paths must exist and lie on one volume.
#pragma once

#include <filesystem>
#include <system_error>

namespace marovane {

// Exchanges the two paths atomically. Gives no error on success; otherwise
// the system's error, nothing changed. A file system that cannot exchange
// gives std::errc::not_supported or std::errc::invalid_argument (see
// exchange_unsupported), and the caller then falls back to plain renames.
std::error_code exchange_paths(const std::filesystem::path& first,
                               const std::filesystem::path& second);

// True for the errors with which a file system refuses the exchange itself
// (as opposed to a missing path or a permission problem).
bool exchange_unsupported(std::error_code error);

}  // namespace marovane
