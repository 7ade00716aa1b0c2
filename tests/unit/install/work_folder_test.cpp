/*
 * Creates work folders on the real file system and checks their names, access modes and removal,
 * along with the errors given when a folder cannot be made. One test goes through WorkFolder from
 * creation to removal; the other also calls make_private_folder directly, to try names that are
 * already in use.
 */
#include "install/work_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "system/files.hpp"
#include "test_support/temp_dir.hpp"
#include "unit/install/bundle_files.hpp"

namespace marovane {
namespace {

namespace fs = std::filesystem;
using namespace bundle_files;

TEST(WorkFolder, SixteenHexDigitsUnderTheParentAndRemovedWhole) {
  TempDir temp;
  const auto first = WorkFolder::create(temp.path() / "missing" / "parent");
  const auto second = WorkFolder::create(temp.path());
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(std::regex_match(first->path().filename().string(),
                               std::regex("marovane-installer-[0-9a-f]{16}")));
  EXPECT_NE(first->path().filename(), second->path().filename());
  // Nested content makes the removal prove itself on a filled tree, not just an empty folder.
  write_file(first->path() / "mount" / "file", "x");
  first->remove();
  EXPECT_FALSE(fs::exists(first->path()));

  write_file(temp.path() / "a-file", "x");
  // A regular file as the parent cannot hold a folder, and the system's own message comes back as
  // the error.
  const auto blocked = WorkFolder::create(temp.path() / "a-file");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Not a directory");
}

TEST(WorkFolder, IsPrivateWhateverTheMaskAndNeverOneThatWasThere) {
  TempDir temp;
  // With a mask of 0 nothing is stripped from the requested mode, so 0700 must come from the code
  // itself. The old mask returns before the first assertion.
  const mode_t mask = ::umask(0);
  const auto work = WorkFolder::create(temp.path());
  ::umask(mask);
  ASSERT_TRUE(work);
  struct stat info {};
  ASSERT_EQ(::lstat(work->path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  // A folder or a link already at the name is never taken over.
  fs::create_directory(temp.path() / "taken");
  fs::create_directory_symlink(temp.path() / "taken", temp.path() / "link");
  for (const char* name : {"taken", "link"}) {
    SCOPED_TRACE(name);
    const Status made = make_private_folder(temp.path() / name);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "File exists");
  }
}

}  // namespace
}  // namespace marovane
