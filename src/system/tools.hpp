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
  std::filesystem::path osascript;
  std::filesystem::path defaults;
  std::filesystem::path plutil;
  std::filesystem::path killall;
  std::filesystem::path open;
  // How long the installer waits for a tool that may be waiting for a person
  // (osascript asking a running copy to quit) before it goes on without it.
  std::chrono::milliseconds wait_limit{30'000};
  // How long attaching the disk image may take before the install gives up.
  std::chrono::milliseconds attach_limit{120'000};

  // Every tool inside `folder`, which must be absolute; the default limits.
  static Tools in(const std::filesystem::path& folder);
};

}  // namespace marovane
