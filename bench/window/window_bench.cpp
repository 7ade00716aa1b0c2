// Start-up of the installer window against a bare WebKitGTK view (showing one
// line, and showing the installer's own page from plain files), side by
// side under the same private Xvfb: time from process start to the first
// frame that shows anything (the window's pixels stop being one colour), and
// the peak memory of the process tree (the sum of each process's high-water
// mark). Prints the median of several runs of each. Then one run of the
// installer built with its start marks printed (marovane-installer-traced)
// against the development release server: each mark's time since the process
// was started, the first frame, and the time until the options screen shows
// the releases offered and can be used.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& env,
            const std::string& stderr_path = "/dev/null") {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Every process whose parent chain leads to root, root included.
std::vector<pid_t> process_tree(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    pid_t pid = std::atoi(entry.path().filename().c_str());
    if (pid <= 0) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t parent;
    rest >> state >> parent;
    parents.emplace_back(pid, parent);
  }
  std::vector<pid_t> tree{root};
  for (size_t i = 0; i < tree.size(); ++i) {
    for (auto [pid, parent] : parents) {
      if (parent == tree[i]) tree.push_back(pid);
    }
  }
  return tree;
}

long peak_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

Window find_window(Display* display) {
  Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  Window found = None;
  XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count);
  for (unsigned i = 0; i < count && found == None; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (std::string(name) == "Marovane" &&
          XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable) {
        found = children[i];
      }
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// A digest of the window's pixels; 0 when they cannot be read.
unsigned long long pixels_digest(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 0;
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  unsigned long long digest = 1469598103934665603ull;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      digest = (digest ^ XGetPixel(image, x, y)) * 1099511628211ull;
    }
  }
  XDestroyImage(image);
  return digest;
}

bool drawn(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  unsigned long first = XGetPixel(image, 0, 0);
  bool varied = false;
  for (int y = 0; y < attributes.height && !varied; y += 2) {
    for (int x = 0; x < attributes.width && !varied; x += 2) {
      varied = XGetPixel(image, x, y) != first;
    }
  }
  XDestroyImage(image);
  return varied;
}

struct Run {
  double first_frame_ms = -1;
  long peak_tree_kib = 0;
};

Run measure(Display* display, const std::vector<std::string>& command,
            const std::vector<std::string>& env) {
  Run run;
  auto start = Clock::now();
  pid_t pid = spawn(command, env);
  std::vector<pid_t> seen;
  std::set<pid_t> tree_seen;
  std::vector<long> peaks;
  auto deadline = start + 30s;
  Window window = None;
  while (Clock::now() < deadline) {
    if (window == None) window = find_window(display);
    if (window != None && drawn(display, window)) {
      run.first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(2ms);
  }
  // Let the page settle, then read each process's high-water mark.
  std::this_thread::sleep_for(1500ms);
  for (pid_t p : process_tree(pid)) run.peak_tree_kib += peak_kib(p);
  for (pid_t p : process_tree(pid)) {
    if (p != pid) kill(p, SIGKILL);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::this_thread::sleep_for(300ms);
  return run;
}

std::string read_text(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

double since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One run of the traced installer against the development release server on
// the installer's built-in address: its start marks, the first frame, and the
// options screen with the releases listed (the first change of the window's
// pixels after the page got the preflight event).
void traced_run(Display* display, std::vector<std::string> env, const std::string& scratch) {
  const std::string trace = scratch + "/trace.txt";
  pid_t server = spawn({RELEASE_SERVER_PATH, "--port", "8743", "--packages",
                        std::string(BUILD_DIR) + "/demo-packages", "--quiet"},
                       {});
  std::this_thread::sleep_for(500ms);
  env.push_back(std::string("SSL_CERT_FILE=") + BUILD_DIR + "/dev-keys/ca.pem");
  const auto start = Clock::now();
  const long long start_us =
      std::chrono::duration_cast<std::chrono::microseconds>(start.time_since_epoch()).count();
  pid_t pid = spawn({TRACED_PATH}, env, trace);
  double first_frame = -1, listed = -1;
  Window window = None;
  unsigned long long before = 0;
  while (since(start) < 30'000 && listed < 0) {
    if (window == None) window = find_window(display);
    if (window != None && first_frame < 0 && drawn(display, window)) first_frame = since(start);
    if (first_frame >= 0 && read_text(trace).find("page event preflight") != std::string::npos) {
      if (before == 0) {
        before = pixels_digest(display, window);
      } else if (pixels_digest(display, window) != before) {
        listed = since(start);
      }
    }
    std::this_thread::sleep_for(2ms);
  }
  std::this_thread::sleep_for(200ms);
  for (pid_t p : process_tree(pid)) {
    if (p != pid) kill(p, SIGKILL);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);

  std::printf("\nstart of marovane-installer-traced (ms since it was started):\n");
  std::istringstream lines(read_text(trace));
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("trace ")) continue;
    std::istringstream fields(line.substr(6));
    long long us = 0;
    fields >> us;
    std::string mark;
    std::getline(fields, mark);
    std::printf("  %8.1f %s\n", static_cast<double>(us - start_us) / 1000.0, mark.c_str());
  }
  std::printf("  %8.1f first frame\n", first_frame);
  std::printf("  %8.1f options screen with the releases listed (interactive)\n", listed);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  int fds[2];
  if (pipe(fds) != 0) return 2;
  std::string fd = std::to_string(fds[1]);
  pid_t xvfb = spawn(
      {"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", "1440x900x24", "-nolisten", "tcp"}, {});
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  std::string display_name = ":" + number;
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 2;
  }

  std::string home =
      std::filesystem::temp_directory_path() / ("window_bench_" + std::to_string(getpid()));
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
        !entry.starts_with("HOME=")) {
      env.push_back(entry);
    }
  }
  env.push_back("DISPLAY=" + display_name);
  env.push_back("HOME=" + home);
  // Xvfb has no GPU: WebKitGTK's compositing path draws nothing there.
  env.push_back("WEBKIT_DISABLE_COMPOSITING_MODE=1");

  // The installer's page as plain files, for the bare view to load the same
  // page the installer shows (its scripts run without the native side).
  const std::filesystem::path page = std::filesystem::path(home) / "page";
  std::filesystem::copy(std::filesystem::path(SOURCE_DIR) / "web", page,
                        std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(page / "assets" / "icons");
  for (const auto& icon : std::filesystem::directory_iterator(
           std::filesystem::path(SOURCE_DIR) / "node_modules" / "lucide-static" / "icons")) {
    std::filesystem::copy_file(icon.path(), page / "assets" / "icons" / icon.path().filename());
  }

  struct Subject {
    const char* name;
    std::vector<std::string> command;
    std::vector<double> times;
    std::vector<double> peaks;
  };
  Subject subjects[] = {{"bare view, one line", {BARE_VIEW_PATH}, {}, {}},
                        {"bare view, same page",
                         {BARE_VIEW_PATH, "file://" + (page / "index.html").string()},
                         {},
                         {}},
                        {"marovane-installer", {INSTALLER_PATH}, {}, {}}};
  for (int i = 0; i < runs; ++i) {
    for (Subject& subject : subjects) {  // interleaved, so all see the same machine
      Run run = measure(display, subject.command, env);
      subject.times.push_back(run.first_frame_ms);
      subject.peaks.push_back(static_cast<double>(run.peak_tree_kib) / 1024.0);
    }
  }
  std::printf("%-22s %18s %22s\n", "", "first frame (ms)", "peak tree memory (MiB)");
  for (Subject& subject : subjects) {
    std::printf("%-22s %18.0f %22.1f\n", subject.name, median(subject.times),
                median(subject.peaks));
  }
  std::printf(
      "installer / bare view with the same page: %.2f (goal: at most 1.2); "
      "/ bare view with one line: %.2f; median of %d runs each\n",
      median(subjects[2].times) / median(subjects[1].times),
      median(subjects[2].times) / median(subjects[0].times), runs);

  traced_run(display, env, home);

  XCloseDisplay(display);
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  std::filesystem::remove_all(home);
}
