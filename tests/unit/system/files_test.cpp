// Files and folders on a real file system: folder trees made, narrowed and
// removed, the folder lock, swapping two names, and data put on storage.
#include "system/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "test_support/file_mode.hpp"
#include "test_support/owner_permissions.hpp"
#include "test_support/temp_dir.hpp"

namespace marovane {
namespace {

namespace fs = std::filesystem;

// Makes missing parent folders first. The content is the single byte "x", which the exchange test
// later looks for.
void write_file(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

TEST(MakeFolders, EveryNewFolderGetsTheModeWhateverTheMask) {
  // Under mask 0077 a plain mkdir with 0755 would leave 0700, so the mode has to hold in spite of
  // the mask.
  for (const mode_t mask : {0000, 0002, 0077}) {
    SCOPED_TRACE(mask);
    TempDir temp;
    fs::create_directory(temp.path() / "kept");
    fs::permissions(temp.path() / "kept", fs::perms(0700));
    // The mask belongs to the whole process. It is put back before the first ASSERT, which could
    // leave the test early and keep the changed mask for later tests.
    const mode_t saved = ::umask(mask);
    const Status made = make_folders(temp.path() / "kept" / "a" / "b", 0755);
    const Status again = make_folders(temp.path() / "kept" / "a" / "b", 0755);
    ::umask(saved);
    ASSERT_TRUE(made) << made.error();
    EXPECT_TRUE(again);
    EXPECT_EQ(mode_of(temp.path() / "kept"), 0700u) << "an existing folder keeps its mode";
    EXPECT_EQ(mode_of(temp.path() / "kept" / "a"), 0755u);
    EXPECT_EQ(mode_of(temp.path() / "kept" / "a" / "b"), 0755u);
  }
  TempDir temp;
  write_file(temp.path() / "file");
  // A file stands in the way in two places: as the last name of the path, and as a parent of it.
  // Both must give the same error.
  for (const fs::path& blocked : {temp.path() / "file", temp.path() / "file" / "below"}) {
    const Status made = make_folders(blocked, 0755);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "Not a directory");
  }
}

TEST(RemoveTree, RemovesReadOnlyFoldersAndNeverFollowsALink) {
  TempDir temp;
  const fs::path root = temp.path() / "tree";
  write_file(root / "read-only" / "deeper" / "file");
  write_file(root / "closed" / "file");
  write_file(temp.path() / "outside" / "kept");
  fs::create_directory_symlink(temp.path() / "outside", root / "read-only" / "link");
  // Modes are narrowed only after the whole tree exists, since an ordinary user cannot add entries
  // to a folder without write permission.
  fs::permissions(root / "read-only" / "deeper", fs::perms(0555));
  fs::permissions(root / "read-only", fs::perms(0555));
  fs::permissions(root / "closed", fs::perms(0));
  fs::permissions(temp.path() / "outside", fs::perms(0555));
  {
    const OwnerPermissions as_owner;
    // To empty these folders as their owner, the removal must first give itself permissions: 0555
    // forbids unlinking entries, and mode 0 forbids even listing them.
    const auto removed = remove_tree(root);
    EXPECT_TRUE(removed) << removed.error().text;
    EXPECT_TRUE(remove_tree(root)) << "nothing there is success";
  }
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(fs::exists(temp.path() / "outside" / "kept"));
  // An unchanged mode shows that the removal did not widen the link's target on its way, besides
  // leaving the file in it alone.
  EXPECT_EQ(mode_of(temp.path() / "outside"), 0555u);
  // Write permission comes back so that an ordinary user can empty this folder during cleanup.
  fs::permissions(temp.path() / "outside", fs::perms(0755));
}

TEST(RemoveTree, ReportsTheFirstEntryThatStaysAndRemovesTheRest) {
  TempDir temp;
  const fs::path root = temp.path() / "tree";
  write_file(root / "theirs" / "file");
  write_file(root / "mine" / "file");
  // Giving a folder away normally needs privileges, so the test is skipped where that is refused.
  if (::chown((root / "theirs").c_str(), 65534, 65534) != 0) {
    GTEST_SKIP() << "cannot give a folder to another user here";
  }
  fs::permissions(root / "theirs", fs::perms(0555));
  // Declared outside the block so that the result can be checked once as_owner has gone out of
  // scope.
  Expected<Ok, RemovalFailure> removed = Ok{};
  {
    const OwnerPermissions as_owner;
    removed = remove_tree(root);
  }
  ASSERT_FALSE(removed);
  // The failure names the folder and not the file in it. EPERM is what changing the mode of
  // another user's folder gives, while unlinking in a folder without write permission would give
  // EACCES.
  EXPECT_EQ(removed.error().text, (root / "theirs").string() + ": Operation not permitted");
  EXPECT_EQ(removed.error().error, EPERM);
  EXPECT_FALSE(fs::exists(root / "mine"));
  EXPECT_TRUE(fs::exists(root / "theirs" / "file"));
  fs::permissions(root / "theirs", fs::perms(0755));
}

TEST(RemoveSharedWrite, TakesGroupAndOtherWriteOffEveryEntryOnly) {
  TempDir temp;
  const fs::path root = temp.path() / "tree";
  write_file(root / "open" / "file");
  write_file(root / "script");
  write_file(temp.path() / "outside");
  fs::create_symlink(temp.path() / "outside", root / "open" / "link");
  // Each mode carries at least one of the two write bits in question. The file outside is
  // reachable only through the link, so a change there would mean the link was followed.
  const std::pair<fs::path, mode_t> cases[] = {
      {root, 0777},
      {root / "open", 0775},
      {root / "open" / "file", 0666},
      {root / "script", 0757},
      {temp.path() / "outside", 0666},
  };
  for (const auto& [path, mode] : cases) fs::permissions(path, fs::perms(mode));
  ASSERT_TRUE(remove_shared_write(root));
  for (const auto& [path, mode] : cases) {
    const bool inside = path != temp.path() / "outside";
    // Clearing 0022 turns 0777, 0775 and 0757 into 0755, and 0666 into 0644; the other bits stay.
    EXPECT_EQ(mode_of(path), inside ? (mode & ~0022u) : mode) << path;
  }
  const Status missing = remove_shared_write(temp.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (temp.path() / "missing").string() + ": No such file or directory");
}

// A file that cannot be opened reads as empty text.
std::string file_text(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(FolderLock, OneHolderAtATimeAndTheFileGoesWithTheLock) {
  TempDir temp;
  const fs::path file = temp.path() / "install.lock";
  {
    auto first = FolderLock::try_take(file);
    // The result has two layers: the outer one fails on a system error, the inner one is empty
    // when someone else holds the lock. Each is checked separately here.
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(mode_of(file), 0600u);
    const auto second = FolderLock::try_take(file);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(second->has_value()) << "a second holder while the first holds it";
  }
  EXPECT_FALSE(fs::exists(file)) << "the holder removes the file as it lets go";
  auto again = FolderLock::try_take(file);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->has_value());
  // A missing parent folder must come back as an error, not as a lock held elsewhere.
  const auto unreachable = FolderLock::try_take(temp.path() / "missing" / "install.lock");
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error(), "No such file or directory");
}

TEST(ExchangePaths, SwapsTwoNamesOrSaysWhyNot) {
  TempDir temp;
  const fs::path file = temp.path() / "file";
  const fs::path folder = temp.path() / "folder";
  write_file(file);
  write_file(folder / "inside");
  const std::error_code swapped = exchange_paths(file, folder);
  if (exchange_unsupported(swapped)) GTEST_SKIP() << "this file system cannot exchange names";
  ASSERT_FALSE(swapped) << swapped.message();
  // The names have changed places, so `file` now leads to the folder and `folder` to the text
  // file.
  EXPECT_TRUE(fs::exists(file / "inside"));
  EXPECT_EQ(file_text(folder), "x");

  const std::error_code missing = exchange_paths(file, temp.path() / "missing");
  EXPECT_EQ(missing, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(exchange_unsupported(missing)) << "a missing path is no reason to fall back";
  // EINVAL is built by hand because a file system that can exchange names would not produce it
  // here.
  EXPECT_TRUE(exchange_unsupported(std::error_code(EINVAL, std::system_category())));
  EXPECT_TRUE(fs::exists(file / "inside")) << "a refused exchange changes nothing";
}

TEST(FullSync, PutsWhatWasWrittenOnStorageOrGivesTheSystemsWords) {
  TempDir temp;
  const fs::path path = temp.path() / "data";
  const UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file.is_open());
  ASSERT_TRUE(write_all(file.get(), "written"));
  start_write_back(file.get(), 0, 7, 0);
  write_back_volume(file.get());
  // The two calls before this give nothing to check; full_sync is the step whose result counts.
  const Status synced = full_sync(file.get());
  EXPECT_TRUE(synced) << synced.error();
  EXPECT_EQ(file_text(path), "written");

  // -1 is never an open descriptor, so the system answers EBADF, and its wording must come through
  // unchanged.
  const Status closed = full_sync(-1);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "Bad file descriptor");
  const Status unwritable = write_all(-1, "x");
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error(), "Bad file descriptor");
}

}  // namespace
}  // namespace marovane
