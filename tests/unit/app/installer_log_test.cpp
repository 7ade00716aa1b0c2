/*
 * Checks the installer's log through the real file system: where the file goes, which permissions
 * it gets, what is written to it, and when logging is off. Each test works in its own temporary
 * folder, reached either by pointing HOME at it for open() or by passing a path to open_at(). A
 * log that cannot be opened properly still accepts line() and discards the text, so callers need
 * not check is_on() first. The written file is then read back whole and compared byte for byte.
 */
#include "app/installer_log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "test_support/scoped_env.hpp"
#include "test_support/temp_dir.hpp"

namespace marovane {
namespace {

std::string read_file(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(InstallerLog, TwoRunsAppendUnderHome) {
  TempDir dir;
  ScopedEnv home("HOME", dir.path().string());
  // The temporary log is destroyed at the end of the statement, so the second open() meets a file
  // that already has content and must append to it.
  InstallerLog::open().line("first run");
  InstallerLog::open().line("second run");
  EXPECT_EQ(read_file(dir.path() / "Library/Logs/Marovane/installer.log"),
            "first run\nsecond run\n");
}

TEST(InstallerLog, IsOffWithoutHomeRatherThanInASharedFolder) {
  TempDir dir;
  ScopedEnv home("HOME", std::nullopt);
  // TMPDIR points into the test's folder so that a fallback to it would leave a "Library" folder
  // there for the last check to find.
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
  // Creates the empty target, so that a write through the link would show up as content.
  std::ofstream(dir.path() / "elsewhere") << "";
  std::filesystem::create_symlink(dir.path() / "elsewhere",
                                  dir.path() / "Library/Logs/Marovane/installer.log");
  InstallerLog linked = InstallerLog::open();
  EXPECT_FALSE(linked.is_on());
  linked.line("x");
  EXPECT_EQ(read_file(dir.path() / "elsewhere"), "");

  std::filesystem::remove(dir.path() / "Library/Logs/Marovane/installer.log");
  InstallerLog log = InstallerLog::open();
  // Control bytes become a backslash, "x" and two hex digits, so the embedded newline is written
  // as \x0a. The one real newline in the file is the one that ends the line.
  log.line(std::string("package 2.0 marovane\ninstalled 9.9 at /x\r\x7f\t") + "\x1b[2J.dmg");
  EXPECT_EQ(read_file(dir.path() / "Library/Logs/Marovane/installer.log"),
            "package 2.0 marovane\\x0ainstalled 9.9 at /x\\x0d\\x7f\\x09\\x1b[2J.dmg\n");
}

TEST(InstallerLog, EscapesWhatCouldBreakOrReorderALine) {
  TempDir dir;
  const struct {
    const char* text;
    const char* written;
  } cases[] = {
      {"a\u0085b", "a\\u0085b"},  // next line
      {"a\u0080\u009fb", "a\\u0080\\u009fb"},
      {"a\u2028b\u2029c", "a\\u2028b\\u2029c"},
      {"\u061c\u200e\u200f", "\\u061c\\u200e\\u200f"},
      {"\u202a\u202b\u202c\u202d\u202e", "\\u202a\\u202b\\u202c\\u202d\\u202e"},
      {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
      // Neighbours and other text stay as they are, cut sequences too.
      {"\u00a0\u2027\u202f\u2065\u206a\u061b\u00e9\u2192",
       "\u00a0\u2027\u202f\u2065\u206a\u061b\u00e9\u2192"},
      {"cut \xe2\x80", "cut \xe2\x80"},
      {"cut \xc2", "cut \xc2"},
  };
  std::string expected;
  {
    InstallerLog log = InstallerLog::open_at(dir.path() / "installer.log");
    for (const auto& c : cases) {
      log.line(c.text);
      expected += std::string(c.written) + "\n";
    }
  }
  EXPECT_EQ(read_file(dir.path() / "installer.log"), expected);
}

TEST(InstallerLog, FolderAndFileAreTheUsersAloneWhateverTheMask) {
  // Mask 0 shows that the log narrows its own folder and file. Mask 077 shows the opposite:
  // "Library" must still end up 0755, although the mask alone would leave it 0700.
  for (const mode_t mask : {mode_t{0}, mode_t{002}, mode_t{022}, mode_t{077}}) {
    TempDir dir;
    // The mask belongs to the whole process, so it is put back before any assertion can leave the
    // test.
    const mode_t before = ::umask(mask);
    InstallerLog log = InstallerLog::open_at(dir.path() / "Library/Logs/Marovane/installer.log");
    ::umask(before);
    ASSERT_TRUE(log.is_on()) << mask;
    struct stat status {};
    for (const auto& [path, mode] : std::vector<std::pair<std::filesystem::path, mode_t>>{
             {dir.path() / "Library", 0755},
             {dir.path() / "Library/Logs", 0755},
             {dir.path() / "Library/Logs/Marovane", 0700},
             {dir.path() / "Library/Logs/Marovane/installer.log", 0600}}) {
      ASSERT_EQ(::stat(path.c_str(), &status), 0) << path;
      EXPECT_EQ(status.st_mode & 07777, mode) << path << " under umask " << std::oct << mask;
    }
  }
  // A log an earlier run left open to others is closed to them.
  TempDir dir;
  std::ofstream(dir.path() / "installer.log") << "old\n";
  // Opens the file to everyone, so the 0600 found below must come from open_at(), which also has
  // to keep the old line.
  std::filesystem::permissions(dir.path() / "installer.log", std::filesystem::perms::all);
  InstallerLog::open_at(dir.path() / "installer.log").line("new");
  struct stat status {};
  ASSERT_EQ(::stat((dir.path() / "installer.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600);
  EXPECT_EQ(read_file(dir.path() / "installer.log"), "old\nnew\n");
}

TEST(InstallerLog, IsOffWhenAFileBlocksTheFolder) {
  TempDir dir;
  ScopedEnv home("HOME", dir.path().string());
  std::filesystem::create_directories(dir.path() / "Library/Logs");
  // A regular file now holds the name the log folder needs, so the folder cannot be created.
  std::ofstream(dir.path() / "Library/Logs/Marovane") << "in the way";
  InstallerLog log = InstallerLog::open();
  EXPECT_FALSE(log.is_on());
  log.line("lost");  // nothing happens
}

TEST(InstallerLog, LinesFromManyThreadsNeverMix) {
  TempDir dir;
  InstallerLog log = InstallerLog::open_at(dir.path() / "installer.log");
  std::vector<std::thread> threads;
  // A piece of another thread's line inside this one would change its length or add a newline, and
  // either fails the comparison below. Four threads writing 200 lines each give the 800 expected
  // at the end.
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
