#include "app/installer_log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "test_support/scoped_env.hpp"
#include "test_support/temp_dir.hpp"

namespace marovane {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(InstallerLog, TwoRunsAppendUnderHome) {
  TempDir dir;
  ScopedEnv home("HOME", dir.path().string());
  InstallerLog::open().line("first run");
  InstallerLog::open().line("second run");
  EXPECT_EQ(read_file(dir.path() / "Library/Logs/Marovane/installer.log"),
            "first run\nsecond run\n");
}

TEST(InstallerLog, IsOffWithoutHomeRatherThanInASharedFolder) {
  TempDir dir;
  ScopedEnv home("HOME", std::nullopt);
  ScopedEnv tmp("TMPDIR", dir.path().string());
  InstallerLog log = InstallerLog::open();
  EXPECT_FALSE(log.is_on());
  log.line("x");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Library"));
}

TEST(InstallerLog, NeverWritesThroughALinkAndNeverSplitsALine) {
  TempDir dir;
  ScopedEnv home("HOME", dir.path().string());
  std::filesystem::create_directories(dir.path() / "Library/Logs/Marovane");
  std::ofstream(dir.path() / "elsewhere") << "";
  std::filesystem::create_symlink(dir.path() / "elsewhere",
                                  dir.path() / "Library/Logs/Marovane/installer.log");
  InstallerLog linked = InstallerLog::open();
  EXPECT_FALSE(linked.is_on());
  linked.line("x");
  EXPECT_EQ(read_file(dir.path() / "elsewhere"), "");

  std::filesystem::remove(dir.path() / "Library/Logs/Marovane/installer.log");
  InstallerLog log = InstallerLog::open();
  log.line(std::string("package 2.0 marovane\ninstalled 9.9 at /x\r\x7f\t") + "\x1b[2J.dmg");
  EXPECT_EQ(read_file(dir.path() / "Library/Logs/Marovane/installer.log"),
            "package 2.0 marovane\\x0ainstalled 9.9 at /x\\x0d\\x7f\\x09\\x1b[2J.dmg\n");
}

TEST(InstallerLog, IsOffWhenAFileBlocksTheFolder) {
  TempDir dir;
  ScopedEnv home("HOME", dir.path().string());
  std::filesystem::create_directories(dir.path() / "Library/Logs");
  std::ofstream(dir.path() / "Library/Logs/Marovane") << "in the way";
  InstallerLog log = InstallerLog::open();
  EXPECT_FALSE(log.is_on());
  log.line("lost");  // nothing happens
}

TEST(InstallerLog, LinesFromManyThreadsNeverMix) {
  TempDir dir;
  InstallerLog log = InstallerLog::open_at(dir.path() / "installer.log");
  std::vector<std::thread> threads;
  const std::string long_line(5000, 'x');
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) log.line(long_line);
    });
  }
  for (auto& thread : threads) thread.join();
  std::istringstream lines(read_file(dir.path() / "installer.log"));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_EQ(line, long_line);
  }
  EXPECT_EQ(count, 800);
}

}  // namespace
}  // namespace marovane
