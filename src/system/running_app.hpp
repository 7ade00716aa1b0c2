// Applications running from one bundle, and asking them to quit the way the
// user's own Quit would: an application may first ask its user to save, so it
// can take a while to end, or not end at all.
//
// macOS: the running applications (NSWorkspace) whose bundle is the given one
// or whose bundle identifier is the given one. Linux: the applications the
// stand-in open started from the given bundle (its records under the stand-in
// state folder, "running/<pid>"), while their process still runs the
// recorded executable.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace marovane {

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
