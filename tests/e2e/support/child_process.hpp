// The one way tests start a program: standard input and output through pipes,
// standard error into a file, an environment given whole, and waits with
// time-outs so a stuck child fails the test instead of hanging it.
//
// One test thread owns a ChildProcess; it is not for sharing between threads.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace marovane::e2e {

struct SpawnSpec {
  std::string program{};                // absolute path
  std::vector<std::string> args{};      // without the program name
  std::vector<std::string> env{};       // "NAME=value", the child's whole environment
  std::filesystem::path stderr_file{};  // created or truncated
  std::filesystem::path working_dir{};  // empty: the test's own
};

class ChildProcess {
 public:
  static Result<std::unique_ptr<ChildProcess>> spawn(const SpawnSpec& spec);
  // A child still running is killed (SIGKILL) and reaped.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Writes the text and a line feed to the child's standard input.
  Status write_line(std::string_view line);
  void close_stdin();

  // The next line of standard output without its line feed; nothing when the
  // time-out passes first or the output has ended (see output_ended).
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  bool output_ended() const { return output_ended_; }

  // The exit status (128 + n for a child ended by signal n) once the child has
  // ended; nothing when the time-out passes first.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void send_signal(int signal_number);

 private:
  ChildProcess() = default;

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::string pending_;  // stdout bytes read but not yet returned as a line
  bool output_ended_ = false;
  std::optional<int> status_;
};

// A program run to its end: its exit status (128 + n when ended by signal n)
// and everything it wrote on standard output.
struct Finished {
  int status = -1;
  std::string output;
};

// Runs the program with nothing on standard input, reading its standard
// output as it comes. Fails when it cannot start or has not ended within the
// time (then it is killed).
Result<Finished> run_to_end(const SpawnSpec& spec,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The test process's own environment as SpawnSpec::env takes it.
std::vector<std::string> own_environment();

// The text quoted for a POSIX shell (single quotes).
std::string shell_quote(std::string_view text);

}  // namespace marovane::e2e
