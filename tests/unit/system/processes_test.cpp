// Running tools and children: arguments, streams, failures and time limits.
#include "system/processes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "test_support/temp_dir.hpp"

namespace marovane {
namespace {

// A shell script as a stand-in tool; the installer itself never uses a shell.
std::filesystem::path script(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::filesystem::path path = dir.path() / name;
  // The stream is a temporary, so the script is flushed and closed at the end of this statement.
  // Running it while still open for writing could fail with "Text file busy".
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

TEST(RunTool, GivesStandardOutputOnSuccess) {
  TempDir dir;
  // printf repeats its format for every argument, so a bar ends each one, even the empty one. With
  // nothing on standard input, read fails and got-input is not printed.
  const auto tool = script(dir, "ok", "printf '%s|' \"$@\"; read line && echo got-input; exit 0");
  const auto result = run_tool(tool, {"a b", "", "$HOME", "*"});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, "a b||$HOME|*|");  // arguments one by one, stdin empty
}

TEST(RunTool, ChildGetsOnlyItsStandardStreams) {
  TempDir dir;
  // A descriptor of ours that is not close-on-exec, as a library might leave one.
  std::ofstream(dir.path() / "log") << "";
  const int opened = ::open((dir.path() / "log").c_str(), O_WRONLY);
  ASSERT_GE(opened, 0);
  // Well above what the child opens itself to list its descriptors.
  const int leaked = ::fcntl(opened, F_DUPFD, 50);
  ::close(opened);
  ASSERT_GE(leaked, 50);
  // Two paths are listed because systems differ in which they offer; sort -un merges the double
  // entries, and tr puts the numbers on one line.
  const auto tool =
      script(dir, "fds", "ls /proc/self/fd /dev/fd 2>/dev/null | sort -un | tr '\\n' ' '");
  const auto result = run_tool(tool, {});
  ::close(leaked);
  ASSERT_TRUE(result) << result.error();
  // The spaces on both sides make this a match of whole numbers, so 50 would not be found inside
  // 150.
  EXPECT_EQ((" " + *result).find(" " + std::to_string(leaked) + " "), std::string::npos) << *result;
}

TEST(RunTool, WordsEveryFailure) {
  TempDir dir;
  const auto quiet = script(dir, "quiet", "exit 3");
  const auto loud = script(dir, "loud", "echo out; printf '  it broke \\377\\n\\n' >&2; exit 1");
  const auto killed = script(dir, "killed", "echo dying >&2; kill -9 $$");
  // The error is the program's path, a colon and its trimmed standard error, which may be empty.
  // Standard output ("out") stays out of it, the invalid byte \377 becomes the UTF-8 replacement
  // character, and a death by signal is worded like a bad exit.
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {dir.path() / "missing", (dir.path() / "missing").string() + ": No such file or directory"},
      {quiet, quiet.string() + ": "},
      {loud, loud.string() + ": it broke \xef\xbf\xbd"},
      {killed, killed.string() + ": dying"},
  };
  for (const auto& [program, text] : cases) {
    const auto result = run_tool(program, {});
    ASSERT_FALSE(result) << program;
    EXPECT_EQ(result.error(), text);
  }
}

TEST(RunTool, DrainsLargeOutputOnBothStreams) {
  TempDir dir;
  // Both amounts are far larger than a pipe holds. The tool fills standard error first, so a
  // reader that waited for the end of standard output before touching the other stream would hang
  // with it.
  const auto tool =
      script(dir, "big",
             "head -c 4000000 /dev/zero | tr '\\0' e >&2; head -c 3000000 /dev/zero | tr '\\0' o");
  const auto result = run_tool(tool, {});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->size(), 3000000u);
}

TEST(RunOtherForms, ReportStartAndExit) {
  TempDir dir;
  const auto tool = script(dir, "t", "echo printed; exit 4");
  // A non-zero exit is a plain answer for these forms: the code 4, or the output printed before
  // it. Only a program that cannot be started gives nothing. start_detached reports the start
  // alone, so it succeeds here too.
  EXPECT_EQ(run_inheriting(tool, {}), 4);
  EXPECT_EQ(run_inheriting(dir.path() / "missing", {}), std::nullopt);
  EXPECT_EQ(run_capturing_stdout(tool, {}), "printed\n");
  EXPECT_EQ(run_capturing_stdout(dir.path() / "missing", {}), std::nullopt);
  EXPECT_TRUE(start_detached(tool, {}));
  EXPECT_FALSE(start_detached(dir.path() / "missing", {}));
}

// A tool that leaves a child of its own holding its output, as hdiutil's
// helper does: the result comes at the tool's exit, with everything the tool
// wrote, and the child is left running.
TEST(RunToolFor, EndsAtTheToolsExitWhileItsChildHoldsTheOutput) {
  TempDir dir;
  // The background sleep inherits the tool's output streams and keeps them open for 60 seconds.
  // Its process id goes to a file so that the test can find it afterwards.
  const std::string helper = "sleep 60 & echo $! > '" + (dir.path() / "helper").string() + "'; ";
  struct Case {
    std::string body;
    std::optional<std::string> out;  // nothing: a failure with `err`
    std::string err;
  };
  const Case cases[] = {
      {helper + "head -c 200000 /dev/zero | tr '\\0' o; echo; echo mounted", {}, ""},
      {helper + "echo 'attach failed - corrupt image' >&2; exit 1", std::nullopt,
       "attach failed - corrupt image"},
  };
  for (const Case& c : cases) {
    const auto tool = script(dir, "lingers", c.body);
    const auto started = std::chrono::steady_clock::now();
    const LimitedRun result = run_tool_for(tool, {}, std::chrono::seconds(30));
    // 20 seconds lies below both the limit of 30 and the helper's 60, so passing shows that
    // neither of them was waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    if (c.body.find("mounted") != std::string::npos) {
      ASSERT_TRUE(result);
      // 200000 letters, the newline from the bare echo, and the 8 bytes of "mounted" with its
      // newline. A result cut off at the tool's exit would come out shorter.
      EXPECT_EQ(result->size(), 200000u + 1 + 8);
      EXPECT_TRUE(result->ends_with("o\nmounted\n"));
    } else {
      ASSERT_FALSE(result);
      const auto* failed = std::get_if<Failure>(&result.error());
      ASSERT_NE(failed, nullptr);
      EXPECT_EQ(failed->text, tool.string() + ": " + c.err);
    }
    pid_t pid = 0;
    std::ifstream(dir.path() / "helper") >> pid;
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing and only checks that the process exists; the real kill follows so
    // that no sleep outlives the test.
    EXPECT_EQ(::kill(pid, 0), 0) << "the child was left running";
    ::kill(pid, SIGKILL);
  }
}

TEST(RunToolFor, KillsTheToolAndItsChildrenAtTheLimit) {
  TempDir dir;
  const std::filesystem::path marker = dir.path() / "child-lived-on";
  // The background child would make the marker after one second, well past the limit of 300 ms, so
  // the marker appears only if the child survives the kill.
  const auto tool =
      script(dir, "stuck", "(sleep 1; touch '" + marker.string() + "') & echo started; wait");
  const LimitedRun result = run_tool_for(tool, {}, std::chrono::milliseconds(300));
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::holds_alternative<TimeLimitPassed>(result.error()));
  // Long enough for a surviving child to finish its one-second sleep and leave the marker.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the tool's child was not killed with it";

  const LimitedRun missing = run_tool_for(dir.path() / "missing", {}, std::chrono::seconds(1));
  ASSERT_FALSE(missing);
  // A program that cannot start is a Failure with text, kept apart from TimeLimitPassed.
  EXPECT_EQ(std::get<Failure>(missing.error()).text,
            (dir.path() / "missing").string() + ": No such file or directory");
}

TEST(ChildProcess, IsPolledWithoutBlocking) {
  TempDir dir;
  const auto tool = script(dir, "slow", "sleep 0.3; exit 2");
  auto child = ChildProcess::start(tool, {});
  ASSERT_TRUE(child);
  // The outer value is the success of the poll itself; the optional within stays empty while the
  // child runs and holds the exit code afterwards.
  EXPECT_EQ(child->try_wait().value(), std::nullopt);
  std::optional<int> code;
  while (!(code = child->try_wait().value())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(ChildProcess::start(dir.path() / "missing", {}));
}

// Both limited waits wake as the child ends, long before a generous limit,
// and a child still running at the limit is left (wait_for_end) or killed
// with its own children (run_inheriting_for).
TEST(LimitedWaits, WakeAtTheChildsEndAndStopAtTheLimit) {
  TempDir dir;
  const auto quick = script(dir, "quick", "sleep 0.2; exit 4");
  const std::filesystem::path marker = dir.path() / "child-lived-on";
  // The tool itself sleeps for 60 seconds, so its exit code 5 cannot turn up within the limits
  // used below.
  const auto stuck =
      script(dir, "stuck", "(sleep 1; touch '" + marker.string() + "') & sleep 60; exit 5");

  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_inheriting_for(quick, {}, std::chrono::seconds(30)), 4);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  // Passing the limit and failing to start both give an empty result here, so a caller cannot tell
  // them apart by it.
  EXPECT_EQ(run_inheriting_for(stuck, {}, std::chrono::milliseconds(300)), std::nullopt);
  EXPECT_EQ(run_inheriting_for(dir.path() / "missing", {}, std::chrono::seconds(1)), std::nullopt);

  auto child = ChildProcess::start(quick, {});
  ASSERT_TRUE(child);
  started = std::chrono::steady_clock::now();
  child->wait_for_end(std::chrono::seconds(30));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(child->try_wait().value(), 4) << "wait_for_end leaves the child to be reaped";

  // The child gets a process group of its own so that kill_group also reaches the background
  // subshell, and does not hit the test's own group.
  auto running = ChildProcess::start(stuck, {}, /*own_group=*/true);
  ASSERT_TRUE(running);
  running->wait_for_end(std::chrono::milliseconds(100));
  EXPECT_EQ(running->try_wait().value(), std::nullopt);
  kill_group(running->pid());

  // Both runs of the stuck tool share one marker. This wait outlasts the one-second sleep of the
  // later run, and so of the earlier one too.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(std::filesystem::exists(marker)) << "a child of a stopped tool was left running";
}

}  // namespace
}  // namespace marovane
