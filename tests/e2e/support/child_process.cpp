/*
 * Starts a child process with pipes on its standard input and output, then exchanges lines with it
 * under deadlines. Output bytes collect in one buffer from which whole lines are cut, and the exit
 * status is kept once the child has been reaped. Later waits, signals and the destructor consult
 * that status. The run-to-end helper combines these steps: close input, read until output ends,
 * then wait, all against one deadline.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace marovane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// The pointers refer to the strings' own storage, so the vector must stay alive and unchanged
// until the spawn call is done. The closing null is how argv and envp mark their end.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes, so the quoting closes, adds an
      // escaped quote and opens again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

Result<std::unique_ptr<ChildProcess>> ChildProcess::spawn(const SpawnSpec& spec) {
  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 lose the
  // flag and survive. If the child inherited the write end of its own input, it would never see
  // end of file there.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return Failure{errno_text("pipe")};
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return Failure{errno_text("pipe")};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, spec.stderr_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!spec.working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, spec.working_dir.c_str());
  }
  std::vector<std::string> argv_texts{spec.program};
  argv_texts.insert(argv_texts.end(), spec.args.begin(), spec.args.end());
  std::vector<std::string> env_texts = spec.env;
  auto argv = c_strings(argv_texts);
  auto envp = c_strings(env_texts);
  pid_t pid = -1;
  // posix_spawn returns its error number instead of setting errno, which is why the failure text
  // below uses that value.
  int error = posix_spawn(&pid, spec.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  // While the parent held this write end, reads from the child's output could never reach end of
  // file.
  close(out_pipe[1]);
  if (error != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    return Failure{"cannot start " + spec.program + ": " + std::strerror(error)};
  }
  std::unique_ptr<ChildProcess> child(new ChildProcess());
  child->pid_ = pid;
  child->stdin_fd_ = in_pipe[1];
  child->stdout_fd_ = out_pipe[0];
  return child;
}

ChildProcess::~ChildProcess() {
  close_stdin();
  if (stdout_fd_ >= 0) close(stdout_fd_);
  // A reaped child's pid may already belong to another process, so the kill happens only while no
  // status is recorded.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

Status ChildProcess::write_line(std::string_view line) {
  if (stdin_fd_ < 0) return Failure{"standard input is closed"};
  std::string text(line);
  text += '\n';
  size_t done = 0;
  // A pipe may take only part of the text, so the loop continues from the first unwritten byte.
  while (done < text.size()) {
    ssize_t n = ::write(stdin_fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure{errno_text("writing to the child")};
    done += static_cast<size_t>(n);
  }
  return Ok{};
}

void ChildProcess::close_stdin() {
  if (stdin_fd_ >= 0) {
    close(stdin_fd_);
    stdin_fd_ = -1;
  }
}

// Buffered lines come first, even when the time-out is zero or the output has ended. If one read
// brings "a\nb", this call returns "a" and leaves "b" until a line feed or the end of output
// completes it.
std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    if (auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (output_ended_) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{stdout_fd_, POLLIN, 0};
    int ready = poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll that timed out goes round once more and leaves through the deadline check above.
    if (ready <= 0) continue;
    char buffer[65536];
    ssize_t n = ::read(stdout_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      output_ended_ = true;
      // A last line without a line feed still counts.
      if (!pending_.empty()) {
        std::string line = std::move(pending_);
        pending_.clear();
        return line;
      }
      return std::nullopt;
    }
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

// A child can be reaped only once, so the status is stored and later calls return it at once. The
// first check comes before the deadline test, which makes a zero time-out a plain poll.
std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!status_) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A child killed by SIGKILL, signal 9, gives 128 + 9 = 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

void ChildProcess::send_signal(int signal_number) {
  if (!status_ && pid_ > 0) kill(pid_, signal_number);
}

Result<Finished> run_to_end(const SpawnSpec& spec, std::chrono::milliseconds timeout) {
  auto child = ChildProcess::spawn(spec);
  if (!child) return Failure{child.error()};
  (*child)->close_stdin();
  const auto deadline = Clock::now() + timeout;
  const auto left = [&] {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                    std::chrono::milliseconds(0));
  };
  Finished finished;
  while (!(*child)->output_ended() && left().count() > 0) {
    // Each line gets its line feed back, and a last line that had none gains one.
    if (auto line = (*child)->read_line(left())) finished.output += *line + "\n";
  }
  const std::optional<int> status = (*child)->wait(left());
  if (!status)
    return Failure{spec.program + " did not end within " + std::to_string(timeout.count()) + " ms"};
  finished.status = *status;
  return finished;
}

std::vector<std::string> own_environment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
  return env;
}

}  // namespace marovane::e2e
