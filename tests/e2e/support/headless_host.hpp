// The installer's headless host as a test fixture: started with the
// environment that points it at a development release server, fed page
// messages on standard input, read one script per line from standard output.
//
//   auto host = HeadlessHost::start(*server);
//   ASSERT_TRUE(host) << host.error();
//   (*host)->send(R"({"type":"preflight"})");
//   auto event = (*host)->read_event("preflight");
//
// When the test has failed by the time the host goes away, it prints one shell
// command that reproduces the run (the server with the same faults, the host
// with the same environment and the same messages at the same pace) and keeps
// its scratch folder; otherwise the folder is removed.
//
// Owned and used by one test thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "core/json_text.hpp"
#include "core/result.hpp"

namespace marovane::e2e {

class ReleaseServer;

struct HeadlessHostOptions {
  // Set or replace environment entries of the host (after the defaults below).
  std::map<std::string, std::string> env{};
  // Remove these default entries.
  std::vector<std::string> unset{};
  // Empty: <build>/marovane-installer-headless.
  std::filesystem::path executable{};
};

class HeadlessHost {
 public:
  // Default environment: MAROVANE_SERVER_BASE_URL = the server's base URL,
  // MAROVANE_SERVER_KEY_PINS = the build's pins, MAROVANE_EMBEDDED_KEY_PEM =
  // <dev-keys>/signing-pub.pem, MAROVANE_EMBEDDED_KEY_SHA256 and
  // MAROVANE_SERVER_ENVIRONMENT and MAROVANE_TOOL_DIR = the build's,
  // SSL_CERT_FILE = <dev-keys>/ca.pem, HOME and TMPDIR = fresh folders in the
  // scratch folder, PATH and sanitizer settings from the test's environment.
  // Nothing else of the test's environment is passed (no proxy variables).
  static Result<std::unique_ptr<HeadlessHost>> start(const ReleaseServer& server,
                                                     HeadlessHostOptions options = {});
  // The same without a server: MAROVANE_SERVER_BASE_URL is the build's unless set.
  static Result<std::unique_ptr<HeadlessHost>> start(HeadlessHostOptions options = {});
  ~HeadlessHost();

  // Sends one page message (one line).
  Status send(const std::string& message);
  Status send(const char* message) { return send(std::string(message)); }
  Status send(const Json& message) { return send(message.dump()); }
  // Closing standard input is the window's close button.
  void close_input();
  // Sends the signal to the host (SIGTERM, SIGHUP, SIGINT: a polite end).
  void signal(int number);

  // The next script line; nothing on time-out or end of output.
  std::optional<std::string> read_line(
      std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The next page event (the JSON inside "window.marovaneInstallerEvent(...)"),
  // skipping other lines; with a type, the next event of that "type".
  std::optional<Json> read_event(const std::string& type = "",
                                 std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Every line read so far, in order.
  const std::vector<std::string>& lines() const { return lines_; }

  // The exit status; nothing when the host is still running after the time-out.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::string stderr_text() const;

  // The host's process id (for benchmarks that look at its memory).
  pid_t pid() const;

  const std::filesystem::path& scratch() const { return scratch_; }
  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& tmp() const { return tmp_; }

  // One shell command that reproduces this run so far.
  std::string reproduce_command() const;

 private:
  HeadlessHost() = default;
  static Result<std::unique_ptr<HeadlessHost>> launch(const ReleaseServer* server,
                                                      HeadlessHostOptions options);

  std::filesystem::path scratch_, home_, tmp_;
  std::string program_;
  std::vector<std::string> env_;
  std::string server_command_;  // empty without a server
  std::unique_ptr<ChildProcess> process_;
  std::chrono::steady_clock::time_point started_;
  // What was sent, with the time since the start, for reproduce_command.
  std::vector<std::pair<std::chrono::milliseconds, std::string>> sent_;
  std::optional<std::chrono::milliseconds> closed_at_;
  // The first signal sent, and when.
  std::optional<std::pair<std::chrono::milliseconds, int>> signalled_;
  std::vector<std::string> lines_;
};

// The event inside one "window.marovaneInstallerEvent({...})" script line.
std::optional<Json> page_event_of(const std::string& line);

}  // namespace marovane::e2e
