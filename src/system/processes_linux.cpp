// Linux: spawned children lose their other descriptors through closefrom; a
// child's end wakes a wait through its process file descriptor; the running
// applications are the stand-in world's.
//
// The stand-in world's running applications: open records each application it
// starts as "<state>/running/<pid>", two lines, the bundle's path and its
// executable's path; <state> is MAROVANE_STANDIN_STATE, else
// "$HOME/.marovane-stand-ins". A record counts only while its process lives
// and still runs that executable, so a reused process id is never signalled.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "system/processes.hpp"
#include "system/processes_platform.hpp"

namespace marovane {

int spawn_only_standard_streams(posix_spawn_file_actions_t& actions, posix_spawnattr_t&) {
  // Runs after the dup2s onto 0, 1 and 2, so their sources close here too.
  return ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
}

void wait_for_child_exit(pid_t pid, std::chrono::milliseconds limit) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) {
    // Kernels before 5.3 have no process descriptors.
    wait_for_child_exit_by_looking(pid, limit);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    const int rc = ::poll(&ready, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (rc >= 0 || errno != EINTR) break;  // ended, timed out, or nothing to wait on
  }
  ::close(fd);
}

namespace {

namespace fs = std::filesystem;

struct Recorded {
  pid_t pid;
  std::string executable;
};

std::optional<fs::path> state_folder() {
  if (const char* state = std::getenv("MAROVANE_STANDIN_STATE"); state && *state) {
    return fs::path(state);
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return fs::path(home) / ".marovane-stand-ins";
  }
  return std::nullopt;
}

std::string file_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The path with symbolic links resolved as far as it exists.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : result;
}

// Alive and not a zombie waiting to be reaped (/proc/<pid>/stat's state).
bool process_lives(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  const std::string stat = file_text("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');  // the name in parentheses may hold anything
  if (paren == std::string::npos || paren + 2 >= stat.size()) return false;
  const char state = stat[paren + 2];
  return state != 'Z' && state != 'X';
}

// Whether the process has the executable among its arguments (a script's
// interpreter is the program, the script one of its arguments).
bool runs_executable(const Recorded& app) {
  const std::string cmdline = file_text("/proc/" + std::to_string(app.pid) + "/cmdline");
  std::size_t start = 0;
  while (start < cmdline.size()) {
    std::size_t end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    if (cmdline.compare(start, end - start, app.executable) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool still_runs(const Recorded& app) { return process_lives(app.pid) && runs_executable(app); }

}  // namespace

struct RunningApps::Found {
  std::vector<Recorded> apps;
};

RunningApps::RunningApps(std::unique_ptr<Found> found) : found_(std::move(found)) {}
RunningApps::RunningApps(RunningApps&&) noexcept = default;
RunningApps& RunningApps::operator=(RunningApps&&) noexcept = default;
RunningApps::~RunningApps() = default;

RunningApps RunningApps::find(const fs::path& bundle, std::string_view /*identifier*/) {
  auto found = std::make_unique<Found>();
  const std::optional<fs::path> state = state_folder();
  if (!state) return RunningApps(std::move(found));
  const fs::path wanted = resolved(bundle);
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(*state / "running", error)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (parsed != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
    const std::string record = file_text(entry.path());
    const std::size_t newline = record.find('\n');
    if (newline == std::string::npos) continue;
    std::string executable = record.substr(newline + 1);
    if (!executable.empty() && executable.back() == '\n') executable.pop_back();
    Recorded app{.pid = pid, .executable = std::move(executable)};
    if (resolved(record.substr(0, newline)) == wanted && still_runs(app)) {
      found->apps.push_back(std::move(app));
    }
  }
  std::sort(found->apps.begin(), found->apps.end(),
            [](const Recorded& a, const Recorded& b) { return a.pid < b.pid; });
  return RunningApps(std::move(found));
}

std::vector<pid_t> RunningApps::pids() const {
  std::vector<pid_t> pids;
  for (const Recorded& app : found_->apps) pids.push_back(app.pid);
  return pids;
}

std::size_t RunningApps::ask_to_quit() {
  std::size_t asked = 0;
  for (const Recorded& app : found_->apps) {
    if (still_runs(app) && ::kill(app.pid, SIGTERM) == 0) ++asked;
  }
  return asked;
}

std::size_t RunningApps::still_running() const {
  return static_cast<std::size_t>(
      std::count_if(found_->apps.begin(), found_->apps.end(), still_runs));
}

}  // namespace marovane
