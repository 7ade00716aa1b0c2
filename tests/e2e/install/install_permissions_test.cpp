// What an install leaves on disk: folders no other user may change, a refusal
// of an install folder that anyone may change, and a copy that is on storage
// before it replaces the old one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>

#include "install_support.hpp"
#include "test_support/file_mode.hpp"

namespace marovane::e2e {
namespace {

namespace fs = std::filesystem;

TEST_F(InstallTest, InstallFoldersAreWritableByTheUserAloneOrRefused) {
  struct Case {
    std::string name;
    mode_t mask;
    std::optional<mode_t> existing;  // the install folder's mode; none: made by the install
    bool installs;
    bool logged;  // the group-writable line
  };
  // The mask applies to the host's process, and the optional mode to a folder that is already
  // there. Mode 0777 is refused, but 01777 is accepted because the sticky bit stops users from
  // removing or renaming each other's entries. It still has the group write bit (020), so it is
  // logged just as 0775 is.
  const std::vector<Case> cases{
      {"new under umask 0", 0, std::nullopt, true, false},
      {"new under umask 002", 0002, std::nullopt, true, false},
      {"existing, writable by all", 0022, 0777, false, false},
      {"existing, writable by all but sticky", 0022, 01777, true, true},
      {"existing, writable by its group", 0022, 0775, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop variable is a reference into the vector, so the pointer difference is the case's
    // index: case-0, case-1 and so on. Separate folders keep the modes of one case out of the
    // next.
    const fs::path base = root() / ("case-" + std::to_string(&c - cases.data()));
    // Two levels are missing in the "new" cases, so the modes of both the parent and the folder
    // itself can be checked.
    const fs::path dir = base / "Applications" / "Marovane Apps";
    if (c.existing) {
      fs::create_directories(dir);
      // The mode is set in a second step because create_directories is subject to the test's own
      // umask.
      fs::permissions(dir, fs::perms(*c.existing));
    } else {
      fs::create_directories(base);
    }
    // The umask belongs to the whole process, so it is put back straight after the start and
    // before any assertion that could leave the function.
    const mode_t saved = ::umask(c.mask);  // the host inherits it
    auto host = start_host();
    ::umask(saved);
    ASSERT_TRUE(host);
    const InstallRun run = install(*host, dir);
    const std::string group_line =
        "the install folder " + dir.string() + " can be changed by its group";
    const std::vector<std::string> log = log_lines(*host);
    // The text must match a whole line, once if expected and otherwise not at all.
    EXPECT_EQ(std::count(log.begin(), log.end(), group_line), c.logged ? 1 : 0);
    if (!c.installs) {
      EXPECT_EQ(run.events, (std::vector<Json>{Json{{"type", "failed"},
                                                    {"reason", "install"},
                                                    {"detail",
                                                     "the install folder is writable "
                                                     "by other users"}}}))
          << "refused before the package is asked for";
      // A refused folder is left as it was, without a staging folder in it.
      EXPECT_TRUE(fs::is_empty(dir));
      continue;
    }
    ASSERT_EQ(run.last()["type"], "installed") << run.last();
    if (!c.existing) {
      EXPECT_EQ(mode_of(base / "Applications"), 0755u);
      EXPECT_EQ(mode_of(dir), 0755u);
    }
    // The same rule holds under each umask, so the install may not rely on the umask to remove
    // write bits.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "Marovane.app")) {
      if (!entry.is_symlink()) {
        EXPECT_EQ(mode_of(entry.path()) & 022, 0u) << entry.path();
      }
    }
    // The iterator skips the bundle folder itself.
    EXPECT_EQ(mode_of(dir / "Marovane.app"), 0755u);
  }
}

// The lines of an strace log, and where in them the exchange happened.
struct Trace {
  // Positions in this vector serve as the timeline: a lower index means strace wrote the line
  // earlier.
  std::vector<std::string> lines;
  // Stays npos when no successful exchange was traced.
  std::size_t exchange = std::string::npos;
  std::string staging, installed;  // the exchanged paths

  explicit Trace(const fs::path& log) {
    std::ifstream file(log);
    // The optional part in angle brackets is the path that strace -y may print after AT_FDCWD.
    // Requiring "= 0" leaves out failed attempts.
    static const std::regex exchange_call(
        R"re(renameat2\(AT_FDCWD(?:<[^>]*>)?, "([^"]+)", AT_FDCWD(?:<[^>]*>)?, "([^"]+)", )re"
        R"re(RENAME_EXCHANGE\) = 0)re");
    for (std::string line; std::getline(file, line);) {
      std::smatch match;
      if (std::regex_search(line, match, exchange_call)) {
        // The line is appended only below, so the current size is already its index.
        exchange = lines.size();
        staging = match[1];
        installed = match[2];
      }
      lines.push_back(line);
    }
  }
  // The path of each fsync between the lines [from, to).
  std::vector<std::string> flushed(std::size_t from, std::size_t to) const {
    // With -y a call looks like fsync(7</a/b>), from which /a/b is captured. A descriptor printed
    // without its path does not match.
    static const std::regex fsync_call(R"(fsync\(\d+<([^>]*)>)");
    std::vector<std::string> paths;
    // The upper bound is cut to the number of lines, so a position of npos means "to the end".
    for (std::size_t i = from; i < to && i < lines.size(); ++i) {
      std::smatch match;
      if (std::regex_search(lines[i], match, fsync_call)) paths.push_back(match[1]);
    }
    return paths;
  }
};

TEST_F(InstallTest, EveryStagedFileIsOnStorageBeforeTheExchangeAndTheOldGoesAfterTheFolder) {
  // Tracing may be forbidden, in a container for example, so a trivial traced program is tried
  // first and the test is skipped if that fails.
  const auto probe = run_to_end({.program = "/usr/bin/strace",
                                 .args = {"-f", "-o", "/dev/null", "/bin/true"},
                                 .env = own_environment(),
                                 .stderr_file = "/dev/null"});
  if (!probe || probe->status != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  const fs::path dir = apps();
  {
    // The old version is installed without tracing, so that the traced run has something to
    // exchange. The block ends this host before the next one starts.
    auto host = start_host();
    ASSERT_TRUE(host);
    ASSERT_EQ(install(*host, dir, false, "1.5.12").last()["type"], "installed");
  }
  const fs::path log = root() / "strace.log";
  const fs::path traced = root() / "traced-host";
  // The script stands in for the host's executable and passes its arguments on. With exec, strace
  // replaces the shell; -f follows threads and child processes, and -y prints the paths that the
  // patterns of Trace depend on.
  std::ofstream(traced) << "#!/bin/sh\nexec strace -f -qq -y -o '" << log.string()
                        << "' -e trace=fsync,renameat2,unlinkat '"
                        << (build_dir() / "marovane-installer-headless").string() << "' \"$@\"\n";
  fs::permissions(traced, fs::perms(0755));
  {
    // The host is destroyed at the end of this block, before the trace is read.
    auto host = start_host({.executable = traced});
    ASSERT_TRUE(host);
    ASSERT_EQ(install(*host, dir).last()["type"], "installed");
  }
  const Trace trace(log);
  ASSERT_NE(trace.exchange, std::string::npos) << "no exchange in " << log;
  EXPECT_EQ(trace.installed, (dir / "Marovane.app").string());

  const std::vector<std::string> before = trace.flushed(0, trace.exchange);
  const std::set<std::string> flushed(before.begin(), before.end());
  // Starts at 1 for the bundle's own folder, which the iterator does not yield.
  std::size_t entries = 1;
  EXPECT_TRUE(flushed.count(trace.staging)) << "the staged bundle's own folder";
  // After the exchange the new files are found under the installed name, so each path is mapped
  // back: Marovane.app/Contents becomes Contents below the staging folder, the name it was flushed
  // under. Folders must be flushed as well as files.
  for (const auto& entry : fs::recursive_directory_iterator(dir / "Marovane.app")) {
    if (entry.is_symlink()) continue;
    ++entries;
    const std::string staged =
        trace.staging + "/" + fs::relative(entry.path(), dir / "Marovane.app").string();
    EXPECT_TRUE(flushed.count(staged)) << staged << " was not flushed before the exchange";
  }
  // A bundle with few entries would make the check above say little.
  EXPECT_GT(entries, 60u);

  // After the exchange: the install folder is flushed, and only then is
  // anything of the old copy (now at the staging name) removed.
  std::size_t folder_flush = std::string::npos, first_removal = std::string::npos;
  // Only the first match of each kind is kept, since the order of the first flush and the first
  // removal is what matters.
  for (std::size_t i = trace.exchange + 1; i < trace.lines.size(); ++i) {
    const std::string& line = trace.lines[i];
    // The brackets around the path demand the install folder itself; a flush of something inside
    // it does not count.
    if (folder_flush == std::string::npos && line.find("fsync(") != std::string::npos &&
        line.find("<" + dir.string() + ">") != std::string::npos) {
      folder_flush = i;
    }
    if (first_removal == std::string::npos && line.find("unlinkat(") != std::string::npos &&
        line.find(trace.staging) != std::string::npos) {
      first_removal = i;
    }
  }
  ASSERT_NE(folder_flush, std::string::npos) << "the install folder was not flushed";
  ASSERT_NE(first_removal, std::string::npos) << "the old copy was not removed";
  EXPECT_LT(folder_flush, first_removal);
  EXPECT_TRUE(leftovers(dir).empty());
}

}  // namespace
}  // namespace marovane::e2e
