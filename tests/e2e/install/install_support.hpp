// Shared by the install end-to-end tests: one development release server
// serving the demo packages for the whole suite, a fresh install folder and
// stand-in state per test, and readers for what an install leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e_paths.hpp"
#include "headless_host.hpp"
#include "release_server_suite.hpp"
#include "test_support/temp_dir.hpp"

namespace marovane::e2e {

// The demo packages of the build.
inline std::filesystem::path demo_packages() { return build_dir() / "demo-packages"; }

// Events of one install, from its first progress event to installed or failed.
struct InstallRun {
  std::vector<Json> events;
  const Json& last() const { return events.back(); }
};

// One line of the stand-ins' calls.log: the tool and its arguments.
using ToolCall = std::vector<std::string>;

class InstallTest : public ReleaseServerSuite {
 protected:
  static void SetUpTestSuite() { start_server(demo_packages()); }
  void SetUp() override;
  void TearDown() override;

  // A host with the stand-ins' state in this test's folder.
  std::unique_ptr<HeadlessHost> start_host(HeadlessHostOptions options = {});
  std::unique_ptr<HeadlessHost> start_host_for(const ReleaseServer& other,
                                               HeadlessHostOptions options = {});

  // Sends an install message and reads events until installed or failed.
  InstallRun install(HeadlessHost& host, const std::filesystem::path& dir, bool dock = false,
                     std::optional<std::string> version = std::nullopt);

  const std::filesystem::path& root() const { return temp_.path(); }
  std::filesystem::path state() const { return temp_.path() / "stand-in-state"; }
  std::filesystem::path apps() const { return temp_.path() / "Applications"; }

  // Every tool call logged so far, and those of one tool.
  std::vector<ToolCall> calls(const std::string& tool = "") const;
  // Sets a stand-in switch (fail/<name> or delay/<name>) with an optional first line.
  void set_switch(const std::string& kind, const std::string& name, const std::string& line = "");
  void clear_switch(const std::string& kind, const std::string& name);

  // Starts the bundle with the stand-in open, as the user would (it stays up
  // for two minutes unless asked to quit), and returns its pid once it runs;
  // -1 on failure. Whatever still runs is killed when the test ends.
  pid_t launch(const std::filesystem::path& bundle);
  // The lines of quit.log: what each demo application asked to quit saw.
  std::vector<std::string> quits() const;

 private:
  TempDir temp_;
  std::vector<pid_t> launched_;
};

// The log file of the host, line by line.
std::vector<std::string> log_lines(const HeadlessHost& host);
// Whatever a file holds; empty when it cannot be read.
std::string file_text(const std::filesystem::path& path);
// The CFBundleShortVersionString written in the bundle's Info.plist, or "".
std::string bundle_version(const std::filesystem::path& bundle);
// Names in the host's temporary folder that an install's work folder would have.
std::vector<std::string> work_folders(const HeadlessHost& host);
// Whether the stand-in codesign finds the bundle whole (--verify --deep --strict).
bool sealed_whole(const std::filesystem::path& bundle);
// Entries of the install folder other than "Marovane.app".
std::vector<std::string> leftovers(const std::filesystem::path& dir);

}  // namespace marovane::e2e
