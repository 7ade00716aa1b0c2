// The bundle version read through the stand-in defaults.
#include "install/bundle_version.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support/scoped_env.hpp"
#include "test_support/temp_dir.hpp"
#include "unit/install/bundle_files.hpp"

namespace marovane {
namespace {

namespace fs = std::filesystem;
using namespace bundle_files;

TEST(ReadBundleVersion, TrimmedVersionOrNothing) {
  TempDir temp;
  ScopedEnv state("MAROVANE_STANDIN_STATE", (temp.path() / "state").string());
  const fs::path with = temp.path() / "With.app", without = temp.path() / "Without.app";
  // The spaces around 2.1.0 are deliberate: they show that the value is trimmed.
  write_file(with / "Contents" / "Info.plist",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
             "<key>CFBundleShortVersionString</key><string> 2.1.0 </string></dict></plist>\n");
  write_file(without / "Contents" / "Info.plist",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
             "<key>CFBundleName</key><string>Marovane</string></dict></plist>\n");
  EXPECT_EQ(read_bundle_version(stand_ins(), with), "2.1.0");
  EXPECT_EQ(read_bundle_version(stand_ins(), without), std::nullopt);
  // A tool that cannot be run gives no version, the same answer as a missing key.
  EXPECT_EQ(read_bundle_version(Tools::in("/nonexistent"), with), std::nullopt);
}

}  // namespace
}  // namespace marovane
