// The replacement steps on a real folder, with the stand-in tools where a tool runs.
#include "install/replace_app.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <regex>
#include <thread>
#include <utility>

#include "build_settings.hpp"
#include "install/dock.hpp"
#include "install/work_folder.hpp"
#include "test_support/scoped_env.hpp"
#include "test_support/temp_dir.hpp"

namespace marovane {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A bundle whose marker file names it.
void make_bundle(const fs::path& path, std::string_view marker) {
  write_file(path / "Contents" / "marker", marker);
}

Tools stand_ins() { return Tools::in(build::TEST_TOOL_DIR); }

TEST(TreeSize, CountsFilesAndLinksWithoutFollowingThem) {
  TempDir temp;
  const fs::path root = temp.path() / "tree";
  write_file(root / "a", "12345");
  write_file(root / "sub" / "deeper" / "b", "123");
  fs::create_directories(root / "empty");
  write_file(temp.path() / "outside", std::string(1000, 'x'));
  fs::create_symlink(temp.path() / "outside", root / "link");  // counts its own text only
  fs::create_directory_symlink(temp.path(), root / "loop");    // never walked into
  const std::uint64_t links =
      2 * std::uint64_t(temp.path().string().size()) + std::string_view("/outside").size();
  EXPECT_EQ(tree_size(root), 5 + 3 + links);
  EXPECT_EQ(tree_size(root / "a"), 5u);
  EXPECT_EQ(tree_size(root / "empty"), 0u);
  EXPECT_EQ(tree_size(temp.path() / "missing"), 0u);
}

TEST(SwapIn, FirstInstallMovesTheStagedBundleIntoPlaceWithoutAPreviousFolder) {
  TempDir temp;
  const InstallPaths paths = InstallPaths::in(temp.path());
  make_bundle(paths.staging, "new");
  ASSERT_TRUE(swap_in(paths));
  EXPECT_EQ(read_file(paths.installed / "Contents" / "marker"), "new");
  EXPECT_FALSE(fs::exists(paths.staging));
  EXPECT_FALSE(fs::exists(paths.previous));
}

TEST(SwapIn, ReplacesTheOldBundleAndRemovesLeftovers) {
  TempDir temp;
  const InstallPaths paths = InstallPaths::in(temp.path());
  make_bundle(paths.installed, "old");
  make_bundle(paths.previous, "leftover");
  make_bundle(paths.staging, "new");
  ASSERT_TRUE(swap_in(paths));
  EXPECT_EQ(read_file(paths.installed / "Contents" / "marker"), "new");
  EXPECT_FALSE(fs::exists(paths.staging));
  EXPECT_FALSE(fs::exists(paths.previous));
}

TEST(SwapIn, AFailedMoveIntoPlacePutsTheOldBundleBack) {
  TempDir temp;
  const InstallPaths paths = InstallPaths::in(temp.path());
  make_bundle(paths.installed, "old");  // and no staged bundle: the second rename fails
  const Status swapped = swap_in(paths);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error(),
            "the new Marovane could not be put in place: No such file or directory");
  EXPECT_EQ(read_file(paths.installed / "Contents" / "marker"), "old");
  EXPECT_FALSE(fs::exists(paths.previous));
}

TEST(SwapIn, TheEndWaitsForASwapAndNoSwapStartsAfterIt) {
  // While the end holds the swap lock, a swap does not touch the folder.
  TempDir temp;
  const InstallPaths paths = InstallPaths::in(temp.path());
  make_bundle(paths.installed, "old");
  make_bundle(paths.staging, "new");
  {
    auto held = hold_swaps();
    std::thread swapper([&] { ASSERT_TRUE(swap_in(paths)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(read_file(paths.installed / "Contents" / "marker"), "old");
    EXPECT_TRUE(fs::exists(paths.staging));
    held.unlock();
    swapper.join();
  }
  EXPECT_EQ(read_file(paths.installed / "Contents" / "marker"), "new");

  // A process that ends the way the installer does (take the lock, then _exit)
  // at any moment of a running swap leaves a whole bundle in place.
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    fs::remove_all(paths.staging);
    make_bundle(paths.staging, "round");
    const int delay_us = std::uniform_int_distribution<int>(0, 150)(random);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::thread([&] { (void)swap_in(paths); }).detach();
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      auto held = hold_swaps();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(fs::exists(paths.installed / "Contents" / "marker")) << "round " << round;
  }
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
    for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
      EXPECT_LE(sent[i], 99.0);
    }
    EXPECT_EQ(sent.back(), 100.0);
    if (!empty) {
      EXPECT_EQ(sent[sent.size() - 2], 99.0) << "copied, ditto still running";
    }
  }

  ScopedEnv fail("MAROVANE_STANDIN_FAIL", "ditto");
  const fs::path staging = temp.path() / "staging-failed";
  const Status failed = copy_app(stand_ins(), temp.path() / "full.app", staging, progress);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Marovane could not be copied into Applications");
  EXPECT_FALSE(fs::exists(staging));
}

TEST(ReadBundleVersion, TrimmedVersionOrNothing) {
  TempDir temp;
  ScopedEnv state("MAROVANE_STANDIN_STATE", (temp.path() / "state").string());
  const fs::path with = temp.path() / "With.app", without = temp.path() / "Without.app";
  write_file(with / "Contents" / "Info.plist",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
             "<key>CFBundleShortVersionString</key><string> 2.1.0 </string></dict></plist>\n");
  write_file(without / "Contents" / "Info.plist",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
             "<key>CFBundleName</key><string>Marovane</string></dict></plist>\n");
  EXPECT_EQ(read_bundle_version(stand_ins(), with), "2.1.0");
  EXPECT_EQ(read_bundle_version(stand_ins(), without), std::nullopt);
  EXPECT_EQ(read_bundle_version(Tools::in("/nonexistent"), with), std::nullopt);
}

TEST(DockEntry, UrlIsPercentEncodedAsTheSystemWritesItAndTheEntryEscapesMarkup) {
  const std::pair<std::string, std::string> cases[] = {
      {"/Applications/Marovane.app", "file:///Applications/Marovane.app/"},
      {"/Applications/My Apps/Marovane.app", "file:///Applications/My%20Apps/Marovane.app/"},
      {"/Users/\xd0\x98\xd1\x8f/\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb3/Marovane.app",
       "file:///Users/%D0%98%D1%8F/%D0%9F%D1%80%D0%BE%D0%B3/Marovane.app/"},
      {"/a%b#c?d\"e/Marovane.app", "file:///a%25b%23c%3Fd%22e/Marovane.app/"},
      {"/k-._~!$&'()*+,;=:@/Marovane.app", "file:///k-._~!$&'()*+,;=:@/Marovane.app/"},
  };
  for (const auto& [path, url] : cases) {
    EXPECT_EQ(app_file_url(path), url) << path;
  }
  EXPECT_EQ(dock_entry("file:///a&b<c>/Marovane.app/"),
            "<dict><key>tile-data</key><dict><key>file-data</key><dict><key>_CFURLString</key>"
            "<string>file:///a&amp;b&lt;c&gt;/Marovane.app/</string><key>_CFURLStringType</key>"
            "<integer>15</integer></dict></dict></dict>");
}

TEST(WorkFolder, SixteenHexDigitsUnderTheParentAndRemovedWhole) {
  TempDir temp;
  const auto first = WorkFolder::create(temp.path() / "missing" / "parent");
  const auto second = WorkFolder::create(temp.path());
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(std::regex_match(first->path().filename().string(),
                               std::regex("marovane-installer-[0-9a-f]{16}")));
  EXPECT_NE(first->path().filename(), second->path().filename());
  write_file(first->path() / "mount" / "file", "x");
  first->remove();
  EXPECT_FALSE(fs::exists(first->path()));

  write_file(temp.path() / "a-file", "x");
  const auto blocked = WorkFolder::create(temp.path() / "a-file");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Not a directory");
}

}  // namespace
}  // namespace marovane
