// The replacement steps on a real folder, with the stand-in tools where a tool runs.
#include "install/replace_app.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <thread>
#include <utility>

#include "install/disk_image.hpp"
#include "system/processes.hpp"
#include "test_support/owner_permissions.hpp"
#include "test_support/scoped_env.hpp"
#include "test_support/temp_dir.hpp"
#include "unit/install/bundle_files.hpp"

namespace marovane {
namespace {

namespace fs = std::filesystem;

using namespace bundle_files;

// The install folder's names with a staging folder as an install makes it.
InstallPaths staged_paths(const fs::path& dir) {
  // The fixed suffix gives a staging path that tests can spell out in full, such as
  // .Marovane.app.installing-test01 in the expected log lines.
  InstallPaths paths = InstallPaths::in(dir);
  paths.staging = dir / (std::string(STAGING_PREFIX) + "-test01");
  return paths;
}

// Entries of the install folder other than the bundle and the lock file.
std::vector<std::string> leftovers(const fs::path& dir) {
  // The directory iterator gives no fixed order, so callers compare the result only with an empty
  // list or a list of one name.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "Marovane.app" && name != ".Marovane.app.lock") names.push_back(name);
  }
  return names;
}

TEST(TreeSize, CountsFilesAndLinksWithoutFollowingThem) {
  TempDir temp;
  const fs::path root = temp.path() / "tree";
  write_file(root / "a", "12345");
  write_file(root / "sub" / "deeper" / "b", "123");
  fs::create_directories(root / "empty");
  write_file(temp.path() / "outside", std::string(1000, 'x'));
  fs::create_symlink(temp.path() / "outside", root / "link");  // counts its own text only
  fs::create_directory_symlink(temp.path(), root / "loop");    // never walked into
  // A link counts as the length of its target text. "loop" holds the temporary path and "link"
  // holds that path plus "/outside", which is 8 characters. With a path of 10 characters the links
  // add 2 * 10 + 8 = 28, and the whole tree measures 5 + 3 + 28 = 36. Following "link" would add
  // the 1000 bytes of the outside file instead.
  const std::uint64_t links =
      2 * std::uint64_t(temp.path().string().size()) + std::string_view("/outside").size();
  EXPECT_EQ(tree_size(root), 5 + 3 + links);
  EXPECT_EQ(tree_size(root / "a"), 5u);
  // Folders add nothing of their own, and a path that does not exist measures 0 instead of
  // failing.
  EXPECT_EQ(tree_size(root / "empty"), 0u);
  EXPECT_EQ(tree_size(temp.path() / "missing"), 0u);
}

TEST(SwapIn, FirstInstallMovesTheStagedBundleIntoPlaceWithoutAPreviousFolder) {
  TempDir temp;
  const InstallPaths paths = staged_paths(temp.path());
  make_bundle(paths.staging, "new");
  ASSERT_TRUE(swap_in(paths));
  EXPECT_EQ(read_file(paths.installed / "Contents" / "marker"), "new");
  EXPECT_FALSE(fs::exists(paths.staging));
  EXPECT_FALSE(fs::exists(paths.previous));
}

TEST(SwapIn, ReplacesTheOldBundleAndRemovesLeftovers) {
  TempDir temp;
  const InstallPaths paths = staged_paths(temp.path());
  make_bundle(paths.installed, "old");
  // A previous folder from an earlier run is already there when the swap starts; it must neither
  // stop the swap nor survive it.
  make_bundle(paths.previous, "leftover");
  make_bundle(paths.staging, "new");
  ASSERT_TRUE(swap_in(paths));
  EXPECT_EQ(read_file(paths.installed / "Contents" / "marker"), "new");
  EXPECT_FALSE(fs::exists(paths.staging));
  EXPECT_FALSE(fs::exists(paths.previous));
}

TEST(SwapIn, AFailedMoveIntoPlacePutsTheOldBundleBack) {
  TempDir temp;
  const InstallPaths paths = staged_paths(temp.path());
  make_bundle(paths.installed, "old");  // and no staged bundle: the second rename fails
  const Status swapped = swap_in(paths);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error(),
            "the new Marovane could not be put in place: No such file or directory");
  // The failure must leave the folder as it was before the call: the old bundle under its own name
  // and no previous folder beside it.
  EXPECT_EQ(read_file(paths.installed / "Contents" / "marker"), "old");
  EXPECT_FALSE(fs::exists(paths.previous));
}

TEST(SwapIn, TheEndWaitsForASwapAndNoSwapStartsAfterIt) {
  // While the end holds the swap lock, a swap does not touch the folder.
  TempDir temp;
  const InstallPaths paths = staged_paths(temp.path());
  make_bundle(paths.installed, "old");
  make_bundle(paths.staging, "new");
  {
    auto held = hold_swaps();
    std::thread swapper([&] { ASSERT_TRUE(swap_in(paths)); });
    // Gives the swapper time to reach the lock. Without the pause the checks below could pass
    // merely because the thread had not started yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(read_file(paths.installed / "Contents" / "marker"), "old");
    EXPECT_TRUE(fs::exists(paths.staging));
    // The lock has to go before the join: the swapper is waiting for it, so joining first would
    // never return.
    held.unlock();
    swapper.join();
  }
  EXPECT_EQ(read_file(paths.installed / "Contents" / "marker"), "new");

  // A process that ends the way the installer does (take the lock, then _exit)
  // at any moment of a running swap leaves a whole bundle in place.
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    // The round before may have ended ahead of its swap, with its staged bundle still there, or
    // partway through the clean-up after it. Each round therefore starts from a fresh staged copy,
    // while the installed bundle carries over.
    fs::remove_all(paths.staging);
    make_bundle(paths.staging, "round");
    // The range runs from no delay at all to 150 microseconds, so that over 200 rounds the child's
    // end can fall before, during or after the swap. The fixed seed repeats the same delays on
    // each run, though thread timing still varies.
    const int delay_us = std::uniform_int_distribution<int>(0, 150)(random);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The swap runs on a detached thread while the child's main thread ends the process. Either
      // hold_swaps gets the lock first and no swap begins, or it waits until the running one lets
      // go. The lock is still held at _exit, which runs no destructors and so never releases it to
      // a late swap.
      std::thread([&] { (void)swap_in(paths); }).detach();
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      auto held = hold_swaps();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only the marker's presence is checked, since either the bundle from before this round or the
    // new one may be in place, depending on the delay.
    ASSERT_TRUE(fs::exists(paths.installed / "Contents" / "marker")) << "round " << round;
  }
}

// The one marker all files of the bundle hold, or "" when the bundle is
// missing, incomplete, mixed or not intact.
std::string whole_bundle(const fs::path& bundle) {
  // The marker is the reference for the numbered parts. If it reads "a" and part3 reads "b", the
  // bundle mixes two copies and the result is "". The signature check comes last, so a mixed
  // bundle is turned away without running a tool.
  const std::string marker = read_file(bundle / "Contents" / "marker");
  for (int i = 0; i < FILES; ++i) {
    if (read_file(bundle / "Contents" / "Resources" / ("part" + std::to_string(i))) != marker)
      return "";
  }
  if (!verify_code_signature(stand_ins(), bundle)) return "";
  return marker;
}

// Reports that go nowhere, for steps whose progress a test does not look at.
struct QuietProgress final : InstallProgress {
  void download_started(std::uint64_t, std::string_view) override {}
  void downloaded(std::uint64_t, std::uint64_t) override {}
  void verified() override {}
  void copied(double) override {}
  void finished() override {}
};

// One shared object is enough because the reports keep no state. It is static so that the returned
// reference stays valid for as long as a copy uses it.
InstallProgress& quiet_progress() {
  static QuietProgress quiet;
  return quiet;
}

TEST(SwapIn, NeverRemovesThePreviousFolderWhileNoBundleIsInPlace) {
  // A folder holding only the previous bundle (a run killed between its two
  // renames) and nothing staged: the failed swap keeps it.
  TempDir temp;
  const InstallPaths paths = staged_paths(temp.path());
  make_bundle(paths.previous, "old");
  const Status swapped = swap_in(paths);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(read_file(paths.previous / "Contents" / "marker"), "old");
}

// Makes a file or folder immutable while it lives (the file system then
// refuses to rename, change or remove it with EPERM, as App Management does on
// macOS); ok() is false where the file system or the process's rights do not
// allow it.
class Immutable {
 public:
  // The descriptor stays open for the object's whole life, because the destructor clears the flag
  // through it. Read access is enough for the flag calls, and O_NONBLOCK keeps the open from
  // hanging on a special file such as a pipe.
  explicit Immutable(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK)) {
    ok_ = fd_ >= 0 && set(true);
  }
  // The flag is cleared only if the constructor managed to set it, and before the descriptor it
  // needs is closed.
  ~Immutable() {
    if (ok_) set(false);
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would clear the flag early and close the same descriptor twice.
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool ok() const { return ok_; }

 private:
  // Reads the current flags first and changes the one bit, since the second call writes the whole
  // set and would otherwise drop the file's other flags. Setting or clearing this flag needs a
  // special privilege on Linux, so false is an ordinary result for a plain user.
  bool set(bool on) {
    int flags = 0;
    if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    return ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
  }
  int fd_;
  bool ok_ = false;
};

TEST(SwapIn, ARefusedChangeToTheOldBundleIsLoggedWithTheSigningHint) {
  struct Case {
    std::string name;
    std::string protect;  // below the install folder
    bool swapped;
    std::string change;  // the logged change, before " was refused"
  };
  // In the first case the bundle folder itself is immutable, so it cannot be renamed and the swap
  // fails. In the second only a file inside it is, so the folder still moves and the swap
  // succeeds, but the old copy cannot be deleted. By then the old copy lies under the staging
  // name, which is why that path appears in the logged line.
  const std::vector<Case> cases{
      {"the swap", "Marovane.app", false, "replacing Marovane at {dir}/Marovane.app"},
      {"removing the old copy", "Marovane.app/Contents/marker", true,
       "removing the old Marovane at {dir}/.Marovane.app.installing-test01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    const InstallPaths paths = staged_paths(temp.path());
    make_bundle(paths.installed, "old");
    make_bundle(paths.staging, "new");
    std::vector<std::string> logged;
    const ReplaceLog log = [&logged](std::string_view line) { logged.emplace_back(line); };
    Status result = Ok{};
    {
      // The inner block ends the protection before temp is destroyed; an entry that is still
      // immutable could not be removed with the temporary folder.
      Immutable refused(temp.path() / c.protect);
      if (!refused.ok()) GTEST_SKIP() << "no immutable files here";
      result = swap_in(paths, log);
    }
    const std::string change =
        std::regex_replace(c.change, std::regex("\\{dir\\}"), temp.path().string());
    // The whole list is compared, so a refusal must be logged exactly once and nothing else with
    // it.
    EXPECT_EQ(
        logged,
        (std::vector<std::string>{change + " was refused (Operation not permitted): "
                                           "the installer and Marovane must be signed by "
                                           "the same team, or Marovane's Info.plist must "
                                           "list the installer under NSUpdateSecurityPolicy"}));
    EXPECT_EQ(static_cast<bool>(result), c.swapped);
    if (!c.swapped) {
      EXPECT_EQ(result.error(),
                "the new Marovane could not be put in place: Operation not permitted");
    }
    EXPECT_EQ(read_file(paths.installed / "Contents" / "marker"), c.swapped ? "new" : "old");
  }
}

TEST(PrepareInstallFolder, PutsThePreviousBundleBackAndHoldsTheFolder) {
  TempDir temp;
  ScopedEnv state("MAROVANE_STANDIN_STATE", (temp.path() / "state").string());
  const InstallPaths paths = staged_paths(temp.path() / "Applications");
  // The state of a run that stopped between its renames: no installed bundle, the old one under
  // the previous name, and two staging leftovers, one with a suffix and one without. The call has
  // to restore the first and remove both of the others.
  make_bundle(paths.previous, "old");
  make_bundle(paths.staging, "leftover");
  make_bundle(paths.dir / ".Marovane.app.installing", "an earlier version's leftover");
  std::vector<std::string> logged;
  const ReplaceLog log = [&logged](std::string_view line) { logged.emplace_back(line); };
  {
    Result<FolderLock> held = prepare_install_folder(temp.path() / "Applications", paths, log);
    ASSERT_TRUE(held) << held.error();
    EXPECT_EQ(read_file(paths.installed / "Contents" / "marker"), "old");
    EXPECT_TRUE(leftovers(paths.dir).empty());
    EXPECT_EQ(logged, std::vector<std::string>{"put the previous Marovane back at " +
                                               paths.installed.string()});

    // A second installer meanwhile changes nothing and says why.
    make_bundle(paths.staging, "first run's copy");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status: 0 only if the call failed with FOLDER_BUSY.
    // Leaving with _exit also skips the destructors of the inherited lock and temporary folder,
    // which belong to the parent.
    if (child == 0) {
      const Result<FolderLock> second =
          prepare_install_folder(temp.path() / "Applications", paths, log);
      ::_exit(!second && second.error() == FOLDER_BUSY ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(paths.staging / "Contents" / "marker"), "first run's copy");
  }
  EXPECT_FALSE(fs::exists(paths.lock)) << "the lock file goes with the lock";
  // Once the first lock is released the same call succeeds again, so the refusal lasted only as
  // long as the lock.
  EXPECT_TRUE(prepare_install_folder(temp.path() / "Applications", paths, log));
}

TEST(ReplaceApp, AStagedCopyThatFailsItsSignatureCheckIsNotPutInPlace) {
  TempDir temp;
  ScopedEnv state("MAROVANE_STANDIN_STATE", (temp.path() / "state").string());
  const InstallPaths paths = InstallPaths::in(temp.path() / "Applications");
  make_sealed_bundle(paths.installed, "old");
  const fs::path source = temp.path() / "image" / "Marovane.app";
  // make_bundle leaves the source without the seal that make_sealed_bundle gives the installed
  // bundle, so copying works and the check of the staged copy is what fails.
  make_bundle(source, "unsigned");
  const Status replaced =
      replace_app(stand_ins(), source, temp.path() / "Applications", quiet_progress(), {});
  ASSERT_FALSE(replaced);
  // replace_app picks the staging suffix itself, so the error can be compared only up to the "-"
  // before it and from the text after the path.
  const std::string staging = (paths.dir / STAGING_PREFIX).string() + "-";
  EXPECT_TRUE(replaced.error().starts_with(stand_ins().codesign.string() + ": " + staging) &&
              replaced.error().ends_with(": code object is not signed at all"))
      << replaced.error();
  EXPECT_EQ(whole_bundle(paths.installed), "old");
  EXPECT_TRUE(leftovers(paths.dir).empty());
}

TEST(ReplaceApp, ReadOnlyFoldersInTheOldBundleOrALeftoverNeverBlockAnInstall) {
  TempDir temp;
  ScopedEnv state("MAROVANE_STANDIN_STATE", (temp.path() / "state").string());
  const InstallPaths paths = InstallPaths::in(temp.path() / "Applications");
  make_sealed_bundle(paths.installed, "old");
  const fs::path leftover = paths.dir / ".Marovane.app.installing-k1ll3d";
  make_bundle(leftover, "a killed run's copy");
  const fs::path source = temp.path() / "image" / "Marovane.app";
  make_sealed_bundle(source, "new");
  // A leftover that cannot go: another user's read-only folder, not empty.
  const fs::path stuck = paths.dir / ".Marovane.app.installing-st0ck1";
  make_bundle(stuck, "theirs");
  bool other_owner = true;
  // Giving files away needs root. The first refusal makes other_owner false, and the && then skips
  // the remaining calls.
  for (const fs::path& entry : {stuck, stuck / "Contents", stuck / "Contents" / "marker"}) {
    other_owner = other_owner && ::chown(entry.c_str(), 65534, 65534) == 0;
  }
  // The modes are set only after the bundles are filled. Removing an entry needs write permission
  // on the folder holding it, so 0555 blocks a plain recursive removal until the folder is made
  // writable again, which only its owner or root can do.
  for (const fs::path& folder :
       {paths.installed / "Contents" / "Resources", leftover / "Contents", stuck}) {
    fs::permissions(folder, fs::perms(0555));
  }
  std::vector<std::string> logged;
  const ReplaceLog log = [&logged](std::string_view line) { logged.emplace_back(line); };
  Status replaced = Ok{};
  {
    const OwnerPermissions as_owner;
    replaced = replace_app(stand_ins(), source, paths.dir, quiet_progress(), log);
  }
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(whole_bundle(paths.installed), "new");
  // The checks above hold whoever owns the stuck folder. Those below need the foreign owner, so
  // the skip comes between them.
  if (!other_owner) GTEST_SKIP() << "cannot give a folder to another user here";
  EXPECT_EQ(leftovers(paths.dir), std::vector<std::string>{stuck.filename().string()});
  EXPECT_EQ(read_file(stuck / "Contents" / "marker"), "theirs") << "never copied into";
  EXPECT_EQ(logged, std::vector<std::string>{"a leftover staging folder at " + stuck.string() +
                                             " could not be removed: " + stuck.string() +
                                             ": Operation not permitted"});
}

TEST(ReplaceApp, TheInstalledCopyIsWritableByItsOwnerOnly) {
  // A bundle packed under a loose file-creation mask.
  TempDir temp;
  ScopedEnv state("MAROVANE_STANDIN_STATE", (temp.path() / "state").string());
  const fs::path dir = temp.path() / "Applications";
  const fs::path source = temp.path() / "image" / "Marovane.app";
  make_sealed_bundle(source, "new");
  fs::create_directories(source / "Contents" / "Shared");
  fs::create_symlink("../marker", source / "Contents" / "Shared" / "link");
  // The folder and the link were added after the bundle was sealed, so it is signed again;
  // otherwise the staged copy could fail its signature check before its modes matter.
  ASSERT_TRUE(run_tool(stand_ins().codesign, {"--sign", "-", "--force", source.string()}));
  for (const fs::path& entry : {source, source / "Contents" / "Shared", source / "Contents"}) {
    fs::permissions(entry, fs::perms(0777));
  }
  fs::permissions(source / "Contents" / "marker", fs::perms(0666));
  fs::permissions(source / "Contents" / "Resources" / "part0", fs::perms(0775));
  ASSERT_TRUE(replace_app(stand_ins(), source, dir, quiet_progress(), {}));
  // lstat reports on the entry itself and not on a link's target. The mask 07777 keeps the set-id
  // and sticky bits too, so an unexpected one would fail the exact comparisons below.
  const auto mode = [](const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
  };
  const fs::path installed = dir / "Marovane.app";
  // Only the write bits of group and others are expected to go: 0777 becomes 0755, 0666 becomes
  // 0644 and 0775 becomes 0755. The execute bits stay as they were packed.
  EXPECT_EQ(mode(installed), 0755u);
  EXPECT_EQ(mode(installed / "Contents" / "Shared"), 0755u);
  EXPECT_EQ(mode(installed / "Contents" / "marker"), 0644u);
  EXPECT_EQ(mode(installed / "Contents" / "Resources" / "part0"), 0755u);
  for (const auto& entry : fs::recursive_directory_iterator(installed)) {
    // Linux shows symbolic links with mode 0777, so the link in Shared would fail the check
    // although its mode grants nothing.
    if (entry.is_symlink()) continue;
    EXPECT_EQ(mode(entry.path()) & 022, 0u) << entry.path();
  }
  EXPECT_EQ(whole_bundle(installed), "new");
}

TEST(ReplaceApp, AProcessKilledAtAnyInstantLeavesOneWholeBundle) {
  TempDir temp;
  ScopedEnv state("MAROVANE_STANDIN_STATE", (temp.path() / "state").string());
  const fs::path dir = temp.path() / "Applications";
  const InstallPaths paths = InstallPaths::in(dir);
  // Rounds alternate between the two sources, "a" for even rounds and "b" for odd ones, so the
  // marker found afterwards tells which copy was in place when the kill came.
  const std::array<fs::path, 2> sources{temp.path() / "a" / "Marovane.app",
                                        temp.path() / "b" / "Marovane.app"};
  make_sealed_bundle(sources[0], "a");
  make_sealed_bundle(sources[1], "b");
  make_sealed_bundle(paths.installed, "old");
  // One whole run first, to learn how long the step takes on this machine.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(replace_app(stand_ins(), sources[1], dir, quiet_progress(), {}));
  const int step_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count());
  std::mt19937 random(20261215);
  std::set<std::string> seen;
  for (int round = 0; round < 30; ++round) {
    // Up to twice the measured time: with a step of 200 ms the delay lies between 0 and 400 ms, so
    // some kills hit the running copy or swap and others come after the install is complete.
    const int delay_ms = std::uniform_int_distribution<int>(0, step_ms * 2)(random);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const Status replaced =
          replace_app(stand_ins(), sources[round % 2], dir, quiet_progress(), {});
      ::_exit(replaced ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A killed run's copy ends by itself; the next run must not race it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Recovery is the same call that opens an install: it puts a stranded previous bundle back and
    // clears staging leftovers. The lock it returns lives until the end of the round and is free
    // again before the next child needs it.
    const Result<FolderLock> recovered = prepare_install_folder(dir, paths, {});
    ASSERT_TRUE(recovered) << recovered.error();
    const std::string marker = whole_bundle(paths.installed);
    ASSERT_FALSE(marker.empty()) << "round " << round << ", killed after " << delay_ms << " ms";
    seen.insert(marker);
  }
  EXPECT_GE(seen.size(), 2u) << "the kills fell both before and after the swap (step " << step_ms
                             << " ms)";
  // After all the kills an ordinary install must still go through, with no leftover or stale lock
  // in its way.
  ASSERT_TRUE(replace_app(stand_ins(), sources[0], dir, quiet_progress(), {}));
  EXPECT_EQ(whole_bundle(paths.installed), "a");
  EXPECT_TRUE(leftovers(dir).empty());
}

TEST(CopyApp, AFailedWaitIsReportedAndKeepsTheStagingFolder) {
  // With SIGCHLD ignored the system reaps ditto itself, and waiting fails.
  TempDir temp;
  ScopedEnv state("MAROVANE_STANDIN_STATE", (temp.path() / "state").string());
  const fs::path source = temp.path() / "image" / "Marovane.app";
  make_bundle(source, "new");
  const fs::path staging = temp.path() / "staging";
  struct sigaction ignore {
  }, previous{};
  // The rest of the structure is zero from its initializer, so no flags or blocked signals come
  // along. The earlier action is saved in previous and put back right after the copy, before an
  // assertion can leave the test, since the setting holds for the whole process.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignore, &previous);
  const Status copied = copy_app(stand_ins(), source, staging, quiet_progress());
  ::sigaction(SIGCHLD, &previous, nullptr);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), "No child processes");
  // The staged files stay in place here, whereas a copy that ditto itself reports as failed is
  // removed, as the last test checks.
  EXPECT_TRUE(fs::exists(staging / "Contents" / "marker"));
}

TEST(CopyApp, TheInstallersEndStopsARunningCopy) {
  TempDir temp;
  ScopedEnv state("MAROVANE_STANDIN_STATE", (temp.path() / "state").string());
  // The 30 second delay keeps ditto alive long after its files are written, so the 10 second limit
  // below can be met only by stopping it.
  ScopedEnv delay("MAROVANE_STANDIN_DELAY_DITTO", "30");
  const fs::path source = temp.path() / "image" / "Marovane.app";
  make_bundle(source, "new");
  const fs::path staging = temp.path() / "staging";
  std::optional<Status> copied;
  std::thread copier([&] { copied = copy_app(stand_ins(), source, staging, quiet_progress()); });
  // The marker shows that ditto is running and has begun to write; ending earlier could stop the
  // copy before there was a process to kill.
  while (!fs::exists(staging / "Contents" / "marker")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto start = std::chrono::steady_clock::now();
  {
    // Taking the swap lock is how the installer's end announces itself. It is held for 100 ms so
    // that the copying thread has time to notice, then released before the join.
    auto ending = hold_swaps();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  copier.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
      << "ditto (and its own children) were killed, not waited for";
  // The outer optional shows that the thread stored a result, the inner Status that this result is
  // a failure. Both are read only after the join.
  ASSERT_TRUE(copied && !*copied);
  EXPECT_EQ(copied->error(), "Marovane could not be copied into Applications");
}

TEST(CopyApp, ReportsCappedProgressThenOneHundredAndCleansUpAfterAFailure) {
  TempDir temp;
  ScopedEnv state("MAROVANE_STANDIN_STATE", (temp.path() / "state").string());
  ScopedEnv delay("MAROVANE_STANDIN_DELAY_DITTO", "1");
  // Records the copy's reports.
  struct CopyReports final : InstallProgress {
    std::vector<double> copied_pcts;
    void download_started(std::uint64_t, std::string_view) override {}
    void downloaded(std::uint64_t, std::uint64_t) override {}
    void verified() override {}
    void copied(double pct) override { copied_pcts.push_back(pct); }
    void finished() override {}
  } progress;
  // Hands over the reports so far and leaves the list empty, so the second pass of the loop sees
  // only its own.
  const auto reports = [&progress] { return std::exchange(progress.copied_pcts, {}); };

  // An empty bundle (source size 0) still gives percentages.
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty);
    const fs::path source = temp.path() / (empty ? "empty.app" : "full.app");
    fs::create_directories(source);
    if (!empty) write_file(source / "Contents" / "data", std::string(100000, 'x'));
    const fs::path staging = temp.path() / (empty ? "staging-empty" : "staging-full");
    ASSERT_TRUE(copy_app(stand_ins(), source, staging, progress));
    const std::vector<double> sent = reports();
    ASSERT_GE(sent.size(), 3u) << "a turn right after the start, more while ditto runs";
    // Written as i + 1 < size so that the last report is left out without subtracting from an
    // unsigned size.
    for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
      EXPECT_LE(sent[i], 99.0);
    }
    EXPECT_EQ(sent.back(), 100.0);
    if (!empty) {
      // All 100000 bytes are there while ditto still sleeps, so the measured share is 100 percent
      // and the cap brings it to 99. The empty bundle has no bytes to measure, so only its upper
      // limit is checked.
      EXPECT_EQ(sent[sent.size() - 2], 99.0) << "copied, ditto still running";
    }
  }

  // Set only now, so the two copies above succeed. The failing copy reuses full.app, which the
  // first pass of the loop created.
  ScopedEnv fail("MAROVANE_STANDIN_FAIL", "ditto");
  const fs::path staging = temp.path() / "staging-failed";
  const Status failed = copy_app(stand_ins(), temp.path() / "full.app", staging, progress);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Marovane could not be copied into Applications");
  EXPECT_FALSE(fs::exists(staging));
}

}  // namespace
}  // namespace marovane
