/*
 * Gives the tests what they need to drive a real installer host and then look at the traces it
 * left. A state folder on disk ties the parts together: hosts and launched applications are handed
 * its path in MAROVANE_STANDIN_STATE, switches are files written into it, and calls, launches and
 * quits are read back from logs in it. A test starts a host, sends it an install and reads events
 * to the end; only then do the readers at the bottom show the finished result. The readers report
 * something missing as an empty value instead of failing.
 */
#include "install_support.hpp"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

#include "build_settings.hpp"
#include "child_process.hpp"

namespace marovane::e2e {

void InstallTest::SetUp() {
  ReleaseServerSuite::SetUp();
  // A fatal failure in the base SetUp only returns from that function, so it has to be looked for
  // here before going on.
  if (HasFatalFailure()) return;
  std::filesystem::create_directories(state());
}

void InstallTest::TearDown() {
  // The result of kill is ignored because an application may already have quit during the test.
  for (const pid_t pid : launched_) ::kill(pid, SIGKILL);
  ReleaseServerSuite::TearDown();
}

std::unique_ptr<HeadlessHost> InstallTest::start_host(HeadlessHostOptions options) {
  return start_host_for(*server_, std::move(options));
}

std::unique_ptr<HeadlessHost> InstallTest::start_host_for(const ReleaseServer& other,
                                                          HeadlessHostOptions options) {
  // emplace leaves a value that the caller already put in options.env, so a test can override
  // either default.
  options.env.emplace("MAROVANE_STANDIN_STATE", state().string());
  options.env.emplace("MAROVANE_DEMO_APP_SECONDS", "3");
  auto host = HeadlessHost::start(other, std::move(options));
  EXPECT_TRUE(host) << host.error();
  if (!host) return nullptr;
  // Takes the launch context off the stream, so that the first event a test reads belongs to its
  // install.
  EXPECT_TRUE((*host)->read_line()) << "no launch context";
  return std::move(*host);
}

InstallRun InstallTest::install(HeadlessHost& host, const std::filesystem::path& dir, bool dock,
                                std::optional<std::string> version) {
  Json message{{"type", "install"},
               {"dir", dir.string()},
               {"dock", dock},
               {"desktopShortcut", false},
               {"startMenu", false}};
  if (version) message["version"] = *version;
  InstallRun run;
  EXPECT_TRUE(host.send(message));
  // The 120 s bound each wait for an event, not the whole install.
  while (auto event = host.read_event("", std::chrono::seconds(120))) {
    run.events.push_back(*event);
    const std::string type = (*event)["type"];
    if (type == "installed" || type == "failed") return run;
  }
  ADD_FAILURE() << "the install did not end";
  // Keeps last() valid when no event came at all, since back() on an empty vector is undefined.
  run.events.push_back(Json{{"type", "none"}});
  return run;
}

// Splits each line at its tabs and undoes the escapes inside the fields: a backslash followed by
// the letter t becomes a tab within the field, and a doubled backslash becomes one. A line of
// hdiutil, tab, info gives {"hdiutil", "info"}. Without a log the result is empty.
std::vector<ToolCall> InstallTest::calls(const std::string& tool) const {
  std::vector<ToolCall> result;
  std::ifstream file(state() / "calls.log");
  std::string line;
  while (std::getline(file, line)) {
    ToolCall call;
    std::string field;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\t') {
        call.push_back(field);
        field.clear();
      } else if (line[i] == '\\' && i + 1 < line.size()) {
        const char next = line[++i];
        field += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
      } else {
        field += line[i];
      }
    }
    // The last field has no tab after it; this push also means front() below always has an
    // element.
    call.push_back(field);
    if (tool.empty() || call.front() == tool) result.push_back(call);
  }
  return result;
}

void InstallTest::set_switch(const std::string& kind, const std::string& name,
                             const std::string& line) {
  std::filesystem::create_directories(state() / kind);
  // Opening truncates, so setting a switch again replaces its line; without a line the file exists
  // but is empty.
  std::ofstream(state() / kind / name) << line << (line.empty() ? "" : "\n");
}

void InstallTest::clear_switch(const std::string& kind, const std::string& name) {
  // Removing a file that is not there is no error, so a switch that was never set can be cleared.
  std::filesystem::remove(state() / kind / name);
}

pid_t InstallTest::launch(const std::filesystem::path& bundle) {
  // The log keeps earlier launches; remembering its size lets the loop below read only what this
  // launch adds.
  const std::size_t started_before = file_text(state() / "launched.log").size();
  // The test's whole environment, as a user's open would have it.
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    // Inherited values are dropped first, so that the two pushed below are the only entries for
    // these names.
    if (!text.starts_with("MAROVANE_STANDIN_STATE=") &&
        !text.starts_with("MAROVANE_DEMO_APP_SECONDS=")) {
      env.emplace_back(text);
    }
  }
  env.push_back("MAROVANE_STANDIN_STATE=" + state().string());
  env.push_back("MAROVANE_DEMO_APP_SECONDS=120");
  auto open = ChildProcess::spawn(
      {.program = (std::filesystem::path(build::TEST_TOOL_DIR) / "open").string(),
       .args = {bundle.string()},
       .env = std::move(env),
       .stderr_file = root() / "open.log"});
  if (!open || (*open)->wait(std::chrono::seconds(30)) != 0) return -1;
  // The application notes "<version>\t<pid>\t<bundle>" in launched.log as it starts.
  for (int turn = 0; turn < 100; ++turn) {
    const std::string added = file_text(state() / "launched.log").substr(started_before);
    if (const std::size_t tab = added.find('\t'); tab != std::string::npos) {
      // stol stops at the tab after the pid: from "1.5.12\t4711\t/x" it gets "4711\t/x" and
      // returns 4711.
      const pid_t pid = static_cast<pid_t>(std::stol(added.substr(tab + 1)));
      launched_.push_back(pid);
      return pid;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

std::vector<std::string> InstallTest::quits() const {
  std::vector<std::string> lines;
  std::istringstream text(file_text(state() / "quit.log"));
  std::string line;
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}

// The log grows over all installs of one host, so a test that wants the lines of one run compares
// with the count before it.
std::vector<std::string> log_lines(const HeadlessHost& host) {
  std::vector<std::string> lines;
  std::istringstream text(file_text(host.home() / "Library/Logs/Marovane/installer.log"));
  std::string line;
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  // For a missing or empty file this only sets the fail bit of text, and str() still returns "".
  text << file.rdbuf();
  return text.str();
}

std::string bundle_version(const std::filesystem::path& bundle) {
  // Must stay a named variable: match points into this string.
  const std::string plist = file_text(bundle / "Contents/Info.plist");
  std::smatch match;
  static const std::regex pattern(
      "<key>CFBundleShortVersionString</key>\\s*<string>([^<]*)</string>");
  return std::regex_search(plist, match, pattern) ? match[1].str() : "";
}

std::vector<std::string> work_folders(const HeadlessHost& host) {
  std::vector<std::string> names;
  std::error_code error;
  // With an error code, a folder that cannot be opened gives no entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(host.tmp(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("marovane-installer-")) names.push_back(name);
  }
  return names;
}

std::vector<std::string> leftovers(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name != "Marovane.app") names.push_back(name);
  }
  return names;
}

bool sealed_whole(const std::filesystem::path& bundle) {
  const auto verified =
      run_to_end({.program = (std::filesystem::path(build::TEST_TOOL_DIR) / "codesign").string(),
                  .args = {"--verify", "--deep", "--strict", bundle.string()},
                  .env = own_environment(),
                  .stderr_file = "/dev/null"});
  // False also when codesign could not be run, not just when it rejects the bundle.
  return verified && verified->status == 0;
}

}  // namespace marovane::e2e
