// Measuring a tree that is still being written, over and over.
#include "install/staged_size.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "install/replace_app.hpp"
#include "test_support/temp_dir.hpp"

namespace marovane {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << std::string(size, 'x');
}

TEST(StagedSize, FollowsATreeAsItGrowsAndAgreesWithTreeSize) {
  TempDir temp;
  const fs::path root = temp.path() / "staging";
  StagedSize staged;
  EXPECT_EQ(staged.measure(root), 0u);  // not there yet
  write_file(root / "Contents" / "Info.plist", 100);
  EXPECT_EQ(staged.measure(root), 100u);
  write_file(root / "Contents" / "MacOS" / "Marovane", 1000);
  fs::create_symlink("MacOS/Marovane", root / "Contents" / "link");
  EXPECT_EQ(staged.measure(root), tree_size(root));
  // A file that grows between measures is looked at again until it settles.
  write_file(root / "Contents" / "data" / "part-0", 10);
  EXPECT_EQ(staged.measure(root), tree_size(root));
  write_file(root / "Contents" / "data" / "part-0", 5000);
  EXPECT_EQ(staged.measure(root), tree_size(root));
  write_file(root / "Contents" / "data" / "part-1", 7);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(staged.measure(root), tree_size(root)) << i;
  fs::remove(root / "Contents" / "data" / "part-0");
  EXPECT_EQ(staged.measure(root), tree_size(root));
  EXPECT_EQ(staged.measure(root / "Contents" / "Info.plist"), 100u);
}

}  // namespace
}  // namespace marovane
