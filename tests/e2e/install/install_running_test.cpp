// A Marovane that runs from the bundle being replaced: it is asked to quit and
// the swap waits for it to end, up to a limit; one that stays makes the
// install fail with the old application whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <thread>

#include "install_support.hpp"

namespace marovane::e2e {
namespace {

using namespace std::chrono_literals;

// Alive and not a zombie left for a parent to reap.
bool runs(pid_t pid) {
  const std::string stat = file_text("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// The log lines about a running Marovane.
std::vector<std::string> quit_lines(const HeadlessHost& host) {
  std::vector<std::string> lines;
  for (const std::string& line : log_lines(host)) {
    if (line.find("running Marovane") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST_F(InstallTest, ARunningMarovaneIsAskedToQuitAndTheSwapWaitsForIt) {
  struct Case {
    std::string name;
    bool running;              // a Marovane runs from the installed bundle
    bool elsewhere;            // a Marovane runs from another folder's bundle
    std::string quit_seconds;  // its user takes this long to let it quit
  };
  const std::vector<Case> cases{
      {"none", false, false, ""},
      {"another folder's", false, true, ""},
      {"quits at once", true, false, ""},
      {"quits after a few seconds", true, false, "3"},
  };
  auto host = start_host();
  ASSERT_TRUE(host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = apps() / c.name;
    const std::filesystem::path other = apps() / (c.name + " other");
    ASSERT_EQ(install(*host, dir, false, "1.5.12").last()["type"], "installed");
    pid_t pid = -1;
    pid_t other_pid = -1;
    if (c.running) {
      pid = launch(dir / "Marovane.app");
      ASSERT_GT(pid, 0);
    }
    if (c.elsewhere) {
      ASSERT_EQ(install(*host, other, false, "1.5.12").last()["type"], "installed");
      other_pid = launch(other / "Marovane.app");
      ASSERT_GT(other_pid, 0);
    }
    if (c.quit_seconds.empty()) {
      clear_switch("delay", "quit");
    } else {
      set_switch("delay", "quit", c.quit_seconds);
    }
    const std::size_t log_before = quit_lines(*host).size();

    EXPECT_EQ(install(*host, dir).last()["type"], "installed");
    EXPECT_EQ(bundle_version(dir / "Marovane.app"), "1.6.0");
    EXPECT_TRUE(leftovers(dir).empty());

    const std::vector<std::string> lines = quit_lines(*host);
    const std::vector<std::string> added(lines.begin() + log_before, lines.end());
    if (!c.running) {
      EXPECT_TRUE(added.empty()) << "nothing asked, nothing waited for: " << added.front();
      EXPECT_TRUE(quits().empty());
      if (other_pid > 0) {
        EXPECT_TRUE(runs(other_pid)) << "another folder's Marovane was left alone";
      }
      continue;
    }
    // It ended before its bundle was replaced, and the log says so.
    EXPECT_FALSE(runs(pid));
    ASSERT_FALSE(quits().empty());
    EXPECT_EQ(quits().back(), "1.5.12\t" + std::to_string(pid) + "\tintact");
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0], "asked the running Marovane to quit (process " + std::to_string(pid) + ")");
    std::smatch took;
    ASSERT_TRUE(std::regex_match(added[1], took,
                                 std::regex(R"(the running Marovane quit after (\d+\.\d) s)")))
        << added[1];
    if (!c.quit_seconds.empty()) {
      EXPECT_GE(std::stod(took[1]), 3.0);
    }
  }
}

TEST_F(InstallTest, AMarovaneThatNeverQuitsFailsTheInstallAndARetryWorksOnceItHasQuit) {
  auto host = start_host({.env = {{"MAROVANE_QUIT_WAIT_LIMIT_MS", "1500"}}});
  ASSERT_TRUE(host);
  const std::filesystem::path dir = apps();
  ASSERT_EQ(install(*host, dir, false, "1.5.12").last()["type"], "installed");
  const pid_t pid = launch(dir / "Marovane.app");
  ASSERT_GT(pid, 0);
  set_switch("fail", "quit");

  EXPECT_EQ(install(*host, dir).last(),
            (Json{{"type", "failed"},
                  {"reason", "install"},
                  {"detail", "Marovane is still running: quit it, then try again"}}));
  EXPECT_TRUE(runs(pid));
  EXPECT_EQ(bundle_version(dir / "Marovane.app"), "1.5.12");
  EXPECT_TRUE(leftovers(dir).empty()) << "no staging folder is left";
  EXPECT_TRUE(work_folders(*host).empty());
  EXPECT_EQ(quit_lines(*host),
            (std::vector<std::string>{
                "asked the running Marovane to quit (process " + std::to_string(pid) + ")",
                "the running Marovane did not quit within 1.5 s"}));

  // The user quits it, then presses Retry.
  clear_switch("fail", "quit");
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  for (int turn = 0; turn < 100 && runs(pid); ++turn) std::this_thread::sleep_for(50ms);
  ASSERT_FALSE(runs(pid));
  EXPECT_EQ(install(*host, dir).last()["type"], "installed");
  EXPECT_EQ(bundle_version(dir / "Marovane.app"), "1.6.0");
  EXPECT_EQ(quit_lines(*host).size(), 2u) << "nothing ran any more, nothing was asked";
}

}  // namespace
}  // namespace marovane::e2e
