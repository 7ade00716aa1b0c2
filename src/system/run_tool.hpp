// Running child processes: by absolute path, no shell, arguments one by one,
// inheriting the environment and working folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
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

// Runs the program to completion with the installer's own standard streams.
// Gives its exit code, or nothing when it could not be started or was killed.
std::optional<int> run_inheriting(const std::filesystem::path& program, const Arguments& arguments);

// Runs the program to completion capturing only its standard output (standard
// input empty, standard error inherited); the exit status is not looked at.
// Nothing when it cannot be started.
std::optional<std::string> run_capturing_stdout(const std::filesystem::path& program,
                                                const Arguments& arguments);

// A started child that the caller polls without blocking. Owned by one thread.
class ChildProcess {
 public:
  // Starts the program with the installer's standard streams; failure gives
  // the system's description of the start error.
  static Result<ChildProcess> start(const std::filesystem::path& program,
                                    const Arguments& arguments);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  // Reaps the child if it has not been waited for, so it never lingers as a zombie.
  ~ChildProcess();

  // Nothing while it runs; its exit code once it has ended (-1 when killed by a signal).
  std::optional<int> try_wait();

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;  // -1 once reaped
};

// Starts the program in the background and forgets it (it is never waited for
// and is not a zombie of ours). Failure gives the system's description.
Status start_detached(const std::filesystem::path& program, const Arguments& arguments);

// The trimmed text: white space removed at both ends.
std::string trim(std::string_view text);

}  // namespace marovane
