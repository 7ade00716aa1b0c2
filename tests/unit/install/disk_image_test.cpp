// Finding the bundle on a mounted image and checking its signature, with the
// stand-in codesign.
#include "install/disk_image.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_support/scoped_env.hpp"
#include "test_support/temp_dir.hpp"
#include "unit/install/bundle_files.hpp"

namespace marovane {
namespace {

namespace fs = std::filesystem;
using namespace bundle_files;

// One signed bundle serves both halves: first it is looked up directly and through a link, then
// its signature is checked against several requirements.
TEST(DiskImage, TheBundleMustBeARealFolderAndMayHaveToMeetTheRequirement) {
  TempDir temp;
  ScopedEnv state("MAROVANE_STANDIN_STATE", (temp.path() / "state").string());
  const fs::path real = temp.path() / "real";
  make_sealed_bundle(real / "Marovane.app", "new");
  EXPECT_EQ(find_bundle(real).value(), real / "Marovane.app");
  const fs::path linked = temp.path() / "linked";
  fs::create_directories(linked);
  // The link leads to a perfectly good bundle, so it is refused for being a link, with the same
  // message as if no bundle were there.
  fs::create_directory_symlink(real / "Marovane.app", linked / "Marovane.app");
  ASSERT_FALSE(find_bundle(linked));
  EXPECT_EQ(find_bundle(linked).error(), "the disk image does not contain Marovane.app");

  const fs::path bundle = real / "Marovane.app";
  EXPECT_TRUE(verify_code_signature(stand_ins(), bundle, ""));
  EXPECT_TRUE(verify_code_signature(stand_ins(), bundle, "always"));
  const Status refused =
      verify_code_signature(stand_ins(), bundle, "anchor apple generic and identifier \"x\"");
  ASSERT_FALSE(refused);
  // The error starts with the tool's path, followed by what the tool reported about the bundle.
  EXPECT_EQ(refused.error(), stand_ins().codesign.string() + ": " + bundle.string() +
                                 ": test-requirement: code failed to satisfy specified code "
                                 "requirement(s)");
  const auto arguments = [&] {
    std::ifstream log(temp.path() / "state" / "calls.log");
    std::string line, last;
    while (std::getline(log, line)) last = line;
    return last;
  }();
  // The requirement is passed in one argument. The "=" after -R tells codesign that the
  // requirement's text follows, not the name of a file.
  EXPECT_NE(arguments.find("\t-R=anchor apple generic"), std::string::npos) << arguments;
}

}  // namespace
}  // namespace marovane
