// Places the installer finds through the system: the temporary folder, the
// running executable, the space left on a volume, and the folder of the system
// tools it runs.
//
// Bodies: places.cpp (any POSIX system), with the platform's part in
// places_linux.cpp and places_apple.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace marovane {

// The user's temporary folder: TMPDIR when it is an absolute path, else the
// system's per-user temporary folder where there is one, else "/tmp". So it
// is always absolute, and no path under it begins with "-".
std::filesystem::path temporary_folder();

// The path of the running executable, or nothing when the system cannot tell.
std::optional<std::filesystem::path> executable_path();

// Bytes available to an unprivileged user on the volume of the path, or of its
// nearest existing ancestor when it does not exist yet. Nothing when no
// ancestor exists (the empty path; a relative path whose first component is
// missing) or the volume's statistics cannot be read. Any thread.
std::optional<std::uint64_t> free_space(const std::filesystem::path& path);

// The system tools the installer runs, by absolute path in one folder
// (/usr/bin on macOS; the stand-ins folder on Linux). Never searched on PATH.
struct Tools {
  std::filesystem::path hdiutil;
  std::filesystem::path codesign;
  std::filesystem::path ditto;
  std::filesystem::path defaults;
  std::filesystem::path plutil;
  std::filesystem::path killall;
  std::filesystem::path open;
  // How long the installer waits for a running Marovane it asked to quit (the
  // time a person takes to answer a save prompt) before it gives up.
  std::chrono::milliseconds quit_wait_limit{15'000};
  // How long attaching the disk image may take before the install gives up.
  std::chrono::milliseconds attach_limit{120'000};

  // Every tool inside `folder`, which must be absolute; the default limits.
  static Tools in(const std::filesystem::path& folder);
};

}  // namespace marovane
