// The system tools the installer runs, by absolute path in one folder
// (/usr/bin on macOS; the stand-ins folder on Linux). Never searched on PATH.
#pragma once

#include <chrono>
#include <filesystem>

namespace marovane {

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
