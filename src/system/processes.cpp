// The processes concern's body for any POSIX system: spawning with posix_spawn,
// running tools to completion or to a time limit, and polling children.
#include "system/processes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

#include "core/json_text.hpp"
#include "system/error_text.hpp"
#include "system/files.hpp"
#include "system/processes_platform.hpp"

extern char** environ;

namespace marovane {
namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Both ends close on exec (pipe2 is not everywhere). Another thread may spawn
// between pipe and fcntl; spawned children still get only their standard
// streams, so the ends never leak into a child.
std::optional<Pipe> make_pipe() {
  int fds[2];
  if (::pipe(fds) != 0) {
    return std::nullopt;
  }
  Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  for (int fd : fds) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      return std::nullopt;
    }
  }
  return pipe;
}

// Where the child's three standard streams go; -1 keeps the installer's own.
struct Streams {
  bool null_stdin = false;
  int out = -1;
  int err = -1;
  bool own_group = false;  // the child leads a new process group
};

// A started child, or the errno of a start that failed.
struct Spawned {
  pid_t pid = -1;
  int error = 0;
};

// posix_spawn with the streams wired and no other descriptor inherited.
Spawned spawn(const std::filesystem::path& program, const Arguments& arguments,
              const Streams& streams) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (streams.null_stdin) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (streams.out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, streams.out, STDOUT_FILENO);
  }
  if (streams.err >= 0) {
    posix_spawn_file_actions_adddup2(&actions, streams.err, STDERR_FILENO);
  }
  if (const int rc = spawn_only_standard_streams(actions, attributes); rc != 0) {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return Spawned{.error = rc};
  }
  std::vector<char*> argv;
  std::string program_text = program.string();
  argv.push_back(program_text.data());
  std::vector<std::string> copies(arguments.begin(), arguments.end());
  for (std::string& argument : copies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  if (streams.own_group) {
    // Added to whatever flags the descriptor rule set.
    short flags = 0;
    posix_spawnattr_getflags(&attributes, &flags);
    posix_spawnattr_setflags(&attributes, static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = -1;
  const int rc =
      ::posix_spawn(&pid, program_text.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    return Spawned{.error = rc};
  }
  return Spawned{.pid = pid};
}

// Waits for the child; its raw wait status.
int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string start_error(const std::filesystem::path& program, int error) {
  return program.string() + ": " + system_error_text(error);
}

// Reads both pipes to their end together, so neither can fill up and stall the child.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&out, &err};
  std::array<char, 65536> buffer;
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

// Appends what can be read from the descriptor now, without waiting; false
// once it is at its end or broken.
bool read_available(int fd, std::string& sink) {
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      sink.append(buffer.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return n < 0 && errno == EAGAIN;
  }
}

// The raw wait status once the child has been reaped, else nothing. A child
// that cannot be waited for counts as ended without success.
std::optional<int> reaped(pid_t pid) {
  constexpr int UNKNOWN_END = -1;
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (done == pid) {
    return status;
  }
  if (done < 0) {
    return UNKNOWN_END;
  }
  return std::nullopt;
}

}  // namespace

void wait_for_child_exit_by_looking(pid_t pid, std::chrono::milliseconds limit) {
  constexpr auto NAP = std::chrono::milliseconds(5);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the child to be reaped by its owner.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return;  // not a child of ours, or already reaped
    }
    if (info.si_pid == pid) return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(NAP, deadline - now));
  }
}

std::string trim(std::string_view text) {
  constexpr std::string_view SPACE = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(SPACE);
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(SPACE);
  return std::string(text.substr(first, last - first + 1));
}

Result<std::string> run_tool(const std::filesystem::path& program, const Arguments& arguments) {
  auto out_pipe = make_pipe();
  auto err_pipe = make_pipe();
  if (!out_pipe || !err_pipe) {
    return Failure{start_error(program, errno)};
  }
  auto spawned = spawn(
      program, arguments,
      Streams{.null_stdin = true, .out = out_pipe->write.get(), .err = err_pipe->write.get()});
  if (spawned.error != 0) {
    return Failure{start_error(program, spawned.error)};
  }
  out_pipe->write.reset();
  err_pipe->write.reset();
  std::string out;
  std::string err;
  drain(out_pipe->read.get(), err_pipe->read.get(), out, err);
  const int status = wait_for(spawned.pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return repair_utf8(out);
  }
  return Failure{program.string() + ": " + trim(repair_utf8(err))};
}

LimitedRun run_tool_for(const std::filesystem::path& program, const Arguments& arguments,
                        std::chrono::milliseconds limit) {
  auto out_pipe = make_pipe();
  auto err_pipe = make_pipe();
  if (!out_pipe || !err_pipe) {
    return LimitedRunFailure{Failure{start_error(program, errno)}};
  }
  for (const Pipe* pipe : {&*out_pipe, &*err_pipe}) {
    if (::fcntl(pipe->read.get(), F_SETFL, O_NONBLOCK) != 0) {
      return LimitedRunFailure{Failure{start_error(program, errno)}};
    }
  }
  auto spawned = spawn(program, arguments,
                       Streams{.null_stdin = true,
                               .out = out_pipe->write.get(),
                               .err = err_pipe->write.get(),
                               .own_group = true});
  if (spawned.error != 0) {
    return LimitedRunFailure{Failure{start_error(program, spawned.error)}};
  }
  out_pipe->write.reset();
  err_pipe->write.reset();

  // Polls the streams a short while at a time: an end of the streams says
  // nothing about the program's own end, so its exit is looked at each round.
  constexpr std::chrono::milliseconds ROUND{50};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::array<pollfd, 2> fds{pollfd{out_pipe->read.get(), POLLIN, 0},
                            pollfd{err_pipe->read.get(), POLLIN, 0}};
  std::string out;
  std::string err;
  std::array<std::string*, 2> sinks{&out, &err};
  std::optional<int> status;
  for (;;) {
    const bool streams_open = fds[0].fd >= 0 || fds[1].fd >= 0;
    if (streams_open) {
      (void)::poll(fds.data(), fds.size(), static_cast<int>(ROUND.count()));
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd >= 0 && fds[i].revents != 0 && !read_available(fds[i].fd, *sinks[i])) {
          fds[i].fd = -1;
        }
      }
    } else {
      wait_for_child_exit(spawned.pid, ROUND);
    }
    if ((status = reaped(spawned.pid))) {
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill_group(spawned.pid);
      wait_for(spawned.pid);
      return LimitedRunFailure{TimeLimitPassed{}};
    }
  }
  // What the program wrote before it exited is in the pipes by now; anything
  // a descendant writes later is not its output.
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].fd >= 0) {
      (void)read_available(fds[i].fd, *sinks[i]);
    }
  }
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
    return repair_utf8(out);
  }
  return LimitedRunFailure{Failure{program.string() + ": " + trim(repair_utf8(err))}};
}

std::optional<int> run_inheriting(const std::filesystem::path& program,
                                  const Arguments& arguments) {
  auto spawned = spawn(program, arguments, Streams{});
  if (spawned.error != 0) {
    return std::nullopt;
  }
  const int status = wait_for(spawned.pid);
  if (!WIFEXITED(status)) {
    return std::nullopt;
  }
  return WEXITSTATUS(status);
}

std::optional<int> run_inheriting_for(const std::filesystem::path& program,
                                      const Arguments& arguments, std::chrono::milliseconds limit) {
  auto spawned = spawn(program, arguments, Streams{.own_group = true});
  if (spawned.error != 0) {
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const std::optional<int> status = reaped(spawned.pid)) {
      return WIFEXITED(*status) ? std::optional<int>(WEXITSTATUS(*status)) : std::nullopt;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      kill_group(spawned.pid);
      wait_for(spawned.pid);
      return std::nullopt;
    }
    wait_for_child_exit(spawned.pid, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
  }
}

std::optional<std::string> run_capturing_stdout(const std::filesystem::path& program,
                                                const Arguments& arguments) {
  auto out_pipe = make_pipe();
  if (!out_pipe) {
    return std::nullopt;
  }
  auto spawned =
      spawn(program, arguments, Streams{.null_stdin = true, .out = out_pipe->write.get()});
  if (spawned.error != 0) {
    return std::nullopt;
  }
  out_pipe->write.reset();
  std::string out;
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t n = ::read(out_pipe->read.get(), buffer.data(), buffer.size());
    if (n > 0) {
      out.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  wait_for(spawned.pid);
  return out;
}

Result<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                         const Arguments& arguments, bool own_group) {
  auto spawned = spawn(program, arguments, Streams{.own_group = own_group});
  if (spawned.error != 0) {
    return Failure{system_error_text(spawned.error)};
  }
  return ChildProcess(spawned.pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    wait_for(pid_);
  }
}

Result<std::optional<int>> ChildProcess::try_wait() {
  if (pid_ <= 0) {
    return std::optional<int>();
  }
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == 0 || (done < 0 && errno == EINTR)) {
    return std::optional<int>();
  }
  if (done < 0) {
    return Failure{system_error_text(errno)};
  }
  pid_ = -1;
  if (!WIFEXITED(status)) {
    return std::optional<int>(-1);
  }
  return std::optional<int>(WEXITSTATUS(status));
}

void kill_group(pid_t pid) {
  if (pid > 0) {
    ::kill(-pid, SIGKILL);
  }
}

void ChildProcess::wait_for_end(std::chrono::milliseconds limit) const {
  if (pid_ > 0) wait_for_child_exit(pid_, limit);
}

Status start_detached(const std::filesystem::path& program, const Arguments& arguments) {
  auto spawned = spawn(program, arguments, Streams{});
  if (spawned.error != 0) {
    return Failure{system_error_text(spawned.error)};
  }
  // Reap it whenever it ends, without anyone waiting for that.
  std::thread([pid = spawned.pid] { wait_for(pid); }).detach();
  return Ok{};
}

}  // namespace marovane
