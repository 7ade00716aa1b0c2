// The system tools the installer runs, by absolute path in one folder
// (/usr/bin on macOS; the stand-ins folder on Linux). Never searched on PATH.
#pragma once

#include <filesystem>

namespace marovane {

struct Tools {
  std::filesystem::path hdiutil;
  std::filesystem::path codesign;
  std::filesystem::path ditto;
  std::filesystem::path osascript;
  std::filesystem::path defaults;
  std::filesystem::path killall;
  std::filesystem::path open;

  // Every tool inside `folder`, which must be absolute.
  static Tools in(const std::filesystem::path& folder);
};

}  // namespace marovane
