// Bundles on a real folder for the install steps' tests: plain ones whose
// marker file names them, and ones sealed by the stand-in codesign.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "build_settings.hpp"
#include "system/places.hpp"
#include "system/processes.hpp"

namespace marovane::bundle_files {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A bundle whose marker file names it.
inline void make_bundle(const fs::path& path, std::string_view marker) {
  write_file(path / "Contents" / "marker", marker);
}

inline Tools stand_ins() { return Tools::in(build::TEST_TOOL_DIR); }

// What each sealed bundle holds: FILES files, each naming the bundle.
inline constexpr int FILES = 12;

inline void make_sealed_bundle(const fs::path& path, std::string_view marker) {
  fs::remove_all(path);
  for (int i = 0; i < FILES; ++i) {
    write_file(path / "Contents" / "Resources" / ("part" + std::to_string(i)), marker);
  }
  make_bundle(path, marker);
  ASSERT_TRUE(run_tool(stand_ins().codesign, {"--sign", "-", path.string()}));
}

}  // namespace marovane::bundle_files
