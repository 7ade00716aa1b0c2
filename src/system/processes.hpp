// Processes the installer starts and the applications it finds running.
//
// Running tools: by absolute path, no shell, arguments one by one, inheriting
// the environment and working folder. A spawned child gets its three standard
// streams and no other descriptor of ours, so the installer's sockets, log and
// pipes never leak into the tools it runs. Every wait with a time limit wakes
// as the child ends.
//
// Bodies: processes.cpp (spawning, running, waiting; any POSIX system), with
// the platform's part in processes_linux.cpp and processes_apple.mm.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"

namespace marovane {

using Arguments = std::vector<std::string>;

// Runs the program to completion with an empty standard input, capturing its
// standard output and standard error (both drained together, so a child that
// writes a lot to either cannot block). Gives the standard output (invalid
// UTF-8 replaced) when the program exits normally with code 0. Failure texts:
// "{program}: {error}" when it cannot be started (the system's description),
// "{program}: {stderr}" for any other end (stderr repaired and trimmed).
Result<std::string> run_tool(const std::filesystem::path& program, const Arguments& arguments);

// The program had not ended when its time limit passed.
struct TimeLimitPassed {};

// What run_tool_for gives: the standard output, run_tool's failure text, or
// the time limit passed.
using LimitedRunFailure = std::variant<Failure, TimeLimitPassed>;
using LimitedRun = Expected<std::string, LimitedRunFailure>;

// As run_tool, for a tool whose descriptors may outlive it (it hands them to a
// helper that keeps running): its output is read while it runs and no longer
// than until it exits, never until the end of the streams. The program leads a
// process group of its own; when it has not ended within `limit`, the group is
// killed and the result is TimeLimitPassed.
LimitedRun run_tool_for(const std::filesystem::path& program, const Arguments& arguments,
                        std::chrono::milliseconds limit);

// Runs the program to completion with the installer's own standard streams.
// Gives its exit code, or nothing when it could not be started or was killed.
std::optional<int> run_inheriting(const std::filesystem::path& program, const Arguments& arguments);

// As run_inheriting, but waits at most `limit`: then the program and every
// process of its group are killed and the result is nothing.
std::optional<int> run_inheriting_for(const std::filesystem::path& program,
                                      const Arguments& arguments, std::chrono::milliseconds limit);

// Runs the program to completion capturing only its standard output (standard
// input empty, standard error inherited); the exit status is not looked at.
// Nothing when it cannot be started.
std::optional<std::string> run_capturing_stdout(const std::filesystem::path& program,
                                                const Arguments& arguments);

// A started child that the caller polls without blocking. Owned by one thread.
class ChildProcess {
 public:
  // Starts the program with the installer's standard streams; failure gives
  // the system's description of the start error. With own_group the child
  // leads a process group of its own, so that kill_group() also reaches the
  // processes it starts.
  static Result<ChildProcess> start(const std::filesystem::path& program,
                                    const Arguments& arguments, bool own_group = false);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  // Reaps the child if it has not been waited for, so it never lingers as a zombie.
  ~ChildProcess();

  // Nothing while it runs; its exit code once it has ended (-1 when killed by
  // a signal). A failing wait gives the system's description; the child may
  // then still be running.
  Result<std::optional<int>> try_wait();

  // The child's id until it has been reaped, else -1. Once the child has
  // ended, the id stays reserved (and kill_group safe) until try_wait reaps it.
  pid_t pid() const { return pid_; }

  // Sleeps until the child has ended or the time has passed, whichever is
  // first; try_wait then tells which. Wakes as the child ends.
  void wait_for_end(std::chrono::milliseconds limit) const;

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;  // -1 once reaped
};

// Sends SIGKILL to the process group led by pid (a child started with
// own_group that has not been reaped yet). Any thread.
void kill_group(pid_t pid);

// Starts the program in the background and forgets it (it is never waited for
// and is not a zombie of ours). Failure gives the system's description.
Status start_detached(const std::filesystem::path& program, const Arguments& arguments);

// The trimmed text: white space removed at both ends.
std::string trim(std::string_view text);

// Applications running from one bundle, and asking them to quit the way the
// user's own Quit would: an application may first ask its user to save, so it
// can take a while to end, or not end at all.
//
// macOS: the running applications (NSWorkspace) whose bundle is the given one
// or whose bundle identifier is the given one. Linux: the applications the
// stand-in open started from the given bundle (its records under the stand-in
// state folder, "running/<pid>"), while their process still runs the
// recorded executable.
//
// The applications found running at one moment. Used by one thread at a time;
// owns its platform objects.
class RunningApps {
 public:
  // The applications now running from `bundle` (an absolute path, compared
  // after resolving symbolic links) or, on macOS, with the bundle identifier
  // `identifier`. Empty when none runs or they cannot be listed.
  static RunningApps find(const std::filesystem::path& bundle, std::string_view identifier);

  RunningApps(RunningApps&&) noexcept;
  RunningApps& operator=(RunningApps&&) noexcept;
  ~RunningApps();

  bool empty() const { return pids().empty(); }
  // Their process ids as found, for the log.
  std::vector<pid_t> pids() const;
  // Asks each one to quit and returns at once; the number of requests that
  // could be sent (one that already ended cannot be asked).
  std::size_t ask_to_quit();
  // How many of them have not ended yet.
  std::size_t still_running() const;

 private:
  struct Found;
  explicit RunningApps(std::unique_ptr<Found> found);
  std::unique_ptr<Found> found_;
};

}  // namespace marovane
