/*
 * Runs the headless installer host in its own scratch folder with a composed environment, and
 * talks to it line by line through a ChildProcess. Messages, the closing of input and the first
 * signal are recorded with their time since the start. When the test has failed, the destructor
 * turns that record into a shell command that replays the session, and keeps the folder; otherwise
 * it removes the folder.
 */
#include "headless_host.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "build_settings.hpp"
#include "e2e_paths.hpp"
#include "release_server.hpp"

namespace marovane::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view EVENT_PREFIX = "window.marovaneInstallerEvent(";

// Gives the sleep command its argument, rounded to hundredths: 1234 ms becomes "1.23".
std::string seconds_text(milliseconds duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(duration.count()) / 1000.0);
  return text;
}

}  // namespace

std::optional<Json> page_event_of(const std::string& line) {
  if (!line.starts_with(EVENT_PREFIX) || !line.ends_with(")")) return std::nullopt;
  // The prefix ends in an opening bracket, so a line that also ends in a closing one is longer
  // than the prefix and the length cannot go below zero. Parsing without exceptions turns broken
  // JSON into a discarded value.
  Json event = Json::parse(line.substr(EVENT_PREFIX.size(), line.size() - EVENT_PREFIX.size() - 1),
                           nullptr, false);
  if (event.is_discarded()) return std::nullopt;
  return event;
}

Result<std::unique_ptr<HeadlessHost>> HeadlessHost::start(const ReleaseServer& server,
                                                          HeadlessHostOptions options) {
  return launch(&server, std::move(options));
}

Result<std::unique_ptr<HeadlessHost>> HeadlessHost::start(HeadlessHostOptions options) {
  return launch(nullptr, std::move(options));
}

Result<std::unique_ptr<HeadlessHost>> HeadlessHost::launch(const ReleaseServer* server,
                                                           HeadlessHostOptions options) {
  std::unique_ptr<HeadlessHost> host(new HeadlessHost());
  auto scratch = make_scratch_dir("marovane-e2e");
  if (!scratch) return Failure{scratch.error()};
  host->scratch_ = *scratch;
  host->home_ = host->scratch_ / "home";
  host->tmp_ = host->scratch_ / "tmp";
  std::filesystem::create_directories(host->home_);
  std::filesystem::create_directories(host->tmp_);
  host->program_ = options.executable.empty()
                       ? (build_dir() / "marovane-installer-headless").string()
                       : options.executable.string();
  if (server) host->server_command_ = server->command_line();

  std::map<std::string, std::string> env{
      {"MAROVANE_SERVER_BASE_URL",
       server ? server->base_url() : std::string(build::SERVER_BASE_URL)},
      {"MAROVANE_SERVER_KEY_PINS", std::string(build::SERVER_KEY_PINS)},
      {"MAROVANE_EMBEDDED_KEY_PEM", (dev_keys_dir() / "signing-pub.pem").string()},
      {"MAROVANE_EMBEDDED_KEY_SHA256", std::string(build::EMBEDDED_KEY_SHA256)},
      {"MAROVANE_SERVER_ENVIRONMENT", std::string(build::SERVER_ENVIRONMENT)},
      {"MAROVANE_TOOL_DIR", std::string(build::TEST_TOOL_DIR)},
      {"SSL_CERT_FILE", (dev_keys_dir() / "ca.pem").string()},
      {"HOME", host->home_.string()},
      {"TMPDIR", host->tmp_.string()},
  };
  for (const auto& entry : inherited_environment()) {
    auto equals = entry.find('=');
    // emplace keeps an existing entry, so inherited values cannot replace the ones set above.
    env.emplace(entry.substr(0, equals), entry.substr(equals + 1));
  }
  for (const auto& name : options.unset) env.erase(name);
  // Overrides come after the removals, so a name given in both lists ends up set.
  for (const auto& [name, value] : options.env) env[name] = value;
  for (const auto& [name, value] : env) host->env_.push_back(name + "=" + value);

  SpawnSpec spec;
  spec.program = host->program_;
  spec.env = host->env_;
  spec.stderr_file = host->scratch_ / "stderr.txt";
  spec.working_dir = host->scratch_;
  // Taken just before the spawn, as the zero point for every recorded time.
  host->started_ = Clock::now();
  auto process = ChildProcess::spawn(spec);
  if (!process) return Failure{process.error()};
  host->process_ = std::move(*process);
  return host;
}

HeadlessHost::~HeadlessHost() {
  bool failed = ::testing::Test::HasFailure();
  if (failed) {
    std::cerr << "\nTo reproduce (scratch folder kept: " << scratch_.string() << "):\n"
              << reproduce_command() << "\n";
    std::string errors = stderr_text();
    if (!errors.empty()) std::cerr << "The host's standard error:\n" << errors << "\n";
  }
  // The child must be gone before its folder is removed, or it could still be writing there. The
  // report above comes first because it reads the error file from that folder.
  process_.reset();
  if (!failed) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
}

pid_t HeadlessHost::pid() const { return process_ ? process_->pid() : -1; }

Status HeadlessHost::send(const std::string& message) {
  // Recorded before the write, so a message whose write fails is still part of the replay.
  sent_.emplace_back(std::chrono::duration_cast<milliseconds>(Clock::now() - started_), message);
  return process_->write_line(message);
}

void HeadlessHost::close_input() {
  if (!closed_at_) closed_at_ = std::chrono::duration_cast<milliseconds>(Clock::now() - started_);
  process_->close_stdin();
}

std::optional<std::string> HeadlessHost::read_line(milliseconds timeout) {
  auto line = process_->read_line(timeout);
  // Keeps every line handed out, including those that read_event and wait pass over.
  if (line) lines_.push_back(*line);
  return line;
}

// Lines that do not match are consumed, so a test must ask for events in the order the host emits
// them. An empty type accepts the next event of any kind. The time-out covers the whole search,
// not each line.
std::optional<Json> HeadlessHost::read_event(const std::string& type, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto line = read_line(left);
    if (!line) return std::nullopt;
    auto event = page_event_of(*line);
    if (event && (type.empty() || (event->is_object() && event->value("type", "") == type))) {
      return event;
    }
  }
}

std::optional<int> HeadlessHost::wait(milliseconds timeout) {
  // Drain standard output meanwhile so a chatty host cannot block on a full pipe.
  auto deadline = Clock::now() + timeout;
  while (true) {
    if (auto status = process_->wait(milliseconds(0))) return status;
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (process_->output_ended()) {
      // Once output has ended, read_line returns immediately, and staying in the loop would spin
      // without pause.
      return process_->wait(left);
    }
    // Short slices let the loop notice an exit even when the host prints nothing.
    read_line(std::min(left, milliseconds(50)));
  }
}

std::string HeadlessHost::stderr_text() const {
  std::ifstream in(scratch_ / "stderr.txt");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void HeadlessHost::signal(int number) {
  if (!signalled_) {
    // Only the first signal is recorded for the replay; later ones are still delivered.
    signalled_.emplace(std::chrono::duration_cast<milliseconds>(Clock::now() - started_), number);
  }
  process_->send_signal(number);
}

std::string HeadlessHost::reproduce_command() const {
  // The messages go in at the pace the test sent them; input stays open until
  // the moment the test closed it (or a minute after the last message).
  std::string feed = "{ ";
  milliseconds at(0);
  for (const auto& [when, message] : sent_) {
    // Times count from the start, so each sleep is the gap since the previous message: messages at
    // 200 ms and 1500 ms give sleeps of 0.20 and 1.30.
    if (when > at) feed += "sleep " + seconds_text(when - at) + "; ";
    feed += "printf '%s\\n' " + shell_quote(message) + "; ";
    at = when;
  }
  // With the last message at 1500 ms and input never closed, the end is 61500 ms and the final
  // sleep is 60.00.
  milliseconds end = closed_at_.value_or(at + milliseconds(60000));
  if (end > at) feed += "sleep " + seconds_text(end - at) + "; ";
  feed += "}";

  // env -i starts from an empty environment, so the replayed host sees exactly the recorded
  // entries and nothing from the caller's shell.
  std::string host = "env -i";
  for (const auto& entry : env_) host += " " + shell_quote(entry);
  host += " " + shell_quote(program_);

  std::string command = "mkdir -p " + shell_quote(home_.string()) + " " +
                        shell_quote(tmp_.string()) + " && cd " + shell_quote(scratch_.string()) +
                        " && ";
  std::string run = feed + " | " + host;
  if (signalled_) {
    // $! of a pipeline in the background is its last command: the host.
    run += " & H=$!; sleep " + seconds_text(signalled_->first) + "; kill -" +
           std::to_string(signalled_->second) + " $H; wait $H";
  }
  if (server_command_.empty()) return command + "{ " + run + "; }";
  // The server runs in the background with a second to start before the host does, and is killed
  // once the host's part is over.
  return command + "{ " + server_command_ + " >/dev/null & S=$!; sleep 1; " + run + "; kill $S; }";
}

}  // namespace marovane::e2e
