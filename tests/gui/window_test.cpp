// The real window under a private Xvfb: window_probe runs the GTK shell with
// the embedded page; this side watches its output and inspects and drives the
// window through the X server, as a window manager or a user would.
// GoogleTest first: the X11 headers define macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include "child_process.hpp"
#include "e2e_paths.hpp"
#include "headless_host.hpp"
#include "release_server.hpp"
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A child process (the one ChildProcess of the tests) whose standard output
// lines are all kept, and whose standard error is kept in a file.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    stderr_path_ = testing::TempDir() + "window_test_stderr_" + std::to_string(getpid()) + "_" +
                   std::to_string(counter_++);
    auto spawned = marovane::e2e::ChildProcess::spawn(
        {.program = argv[0],
         .args = std::vector<std::string>(argv.begin() + 1, argv.end()),
         .env = env,
         .stderr_file = stderr_path_});
    if (spawned) child_ = std::move(*spawned);
  }
  ~Child() {
    child_.reset();  // kills and reaps it when it still runs
    unlink(stderr_path_.c_str());
  }

  // Reads until a line starting with prefix arrives; every line read is kept.
  bool wait_line(const std::string& prefix, std::chrono::milliseconds timeout = 20s) {
    return wait_count(prefix, 1, timeout);
  }
  // Reads until count lines starting with prefix have arrived.
  bool wait_count(const std::string& prefix, int count, std::chrono::milliseconds timeout) {
    auto enough = [&] {
      int seen = 0;
      for (const auto& l : lines_) seen += l.starts_with(prefix) ? 1 : 0;
      return seen >= count;
    };
    if (enough()) return true;
    if (!child_) return false;
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      auto line = child_->read_line(std::max(left, 0ms));
      if (!line) break;
      lines_.push_back(std::move(*line));
      if (enough()) return true;
    }
    return false;
  }
  bool has_line(const std::string& prefix) const { return index_of(prefix) >= 0; }
  // Position of the first line starting with prefix, or -1.
  int index_of(const std::string& prefix) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i].starts_with(prefix)) return static_cast<int>(i);
    }
    return -1;
  }
  // The exit status, or -1 when the child has not ended within the time.
  int wait_exit(std::chrono::milliseconds timeout) {
    return child_ ? child_->wait(timeout).value_or(-1) : -1;
  }
  std::string standard_error() const {
    std::ifstream in(stderr_path_);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string all_lines() const {
    std::string text;
    for (const auto& l : lines_) text += l + "\n";
    return text;
  }
  pid_t pid() const { return child_ ? child_->pid() : -1; }

 private:
  static inline int counter_ = 0;
  std::unique_ptr<marovane::e2e::ChildProcess> child_;
  std::string stderr_path_;
  std::vector<std::string> lines_;
};

std::vector<std::string> environment_without(const std::vector<std::string>& names) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    bool drop = false;
    for (const auto& name : names) drop = drop || entry.starts_with(name + "=");
    if (!drop) env.push_back(entry);
  }
  return env;
}

std::string probe_path() { return WINDOW_PROBE_PATH; }

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // A private server on a display number it picks itself and writes out.
    auto xvfb = marovane::e2e::ChildProcess::spawn(
        {.program = "/usr/bin/Xvfb",
         .args = {"-displayfd", "1", "-screen", "0", "1440x900x24", "-nolisten", "tcp"},
         .env = marovane::e2e::own_environment(),
         .stderr_file = "/dev/null"});
    ASSERT_TRUE(xvfb) << xvfb.error();
    xvfb_ = std::move(*xvfb);
    const std::string number = xvfb_->read_line(20s).value_or("");
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_name_ = ":" + number;
    display_ = XOpenDisplay(display_name_.c_str());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    probe_.reset();
    if (display_ != nullptr) XCloseDisplay(display_);
    if (xvfb_) {
      xvfb_->send_signal(SIGTERM);
      xvfb_->wait(10s);
      xvfb_.reset();
    }
  }

  void start_probe(std::vector<std::string> extra_env = {}) {
    start_program({probe_path()}, std::move(extra_env));
  }
  // Runs a program on this display; extra_env replaces any variable it names.
  void start_program(const std::vector<std::string>& argv, std::vector<std::string> extra_env) {
    std::vector<std::string> replaced = {"DISPLAY", "WAYLAND_DISPLAY"};
    for (const auto& e : extra_env) replaced.push_back(e.substr(0, e.find('=')));
    auto env = environment_without(replaced);
    env.push_back("DISPLAY=" + display_name_);
    // Xvfb has no GPU: WebKitGTK's compositing path draws nothing there.
    env.push_back("WEBKIT_DISABLE_COMPOSITING_MODE=1");
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    probe_ = std::make_unique<Child>(argv, env);
    ASSERT_GT(probe_->pid(), 0);
  }

  // Whether the window tells the window manager it is a dialog.
  bool is_dialog(Window window) {
    Atom type_property = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    Atom actual_type;
    int actual_format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, type_property, 0, 16, False, XA_ATOM, &actual_type,
                           &actual_format, &count, &after, &data) != Success ||
        data == nullptr) {
      return false;
    }
    bool found = false;
    for (unsigned long i = 0; i < count; ++i)
      found = found || reinterpret_cast<Atom*>(data)[i] == dialog;
    XFree(data);
    return found;
  }

  // The viewable top-level windows titled "Marovane", oldest first.
  std::vector<Window> marovane_windows() {
    std::vector<Window> found;
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      char* name = nullptr;
      XWindowAttributes attributes;
      if (XFetchName(display_, children[i], &name) && name != nullptr) {
        if (std::string(name) == "Marovane" &&
            XGetWindowAttributes(display_, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
          found.push_back(children[i]);
        }
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  Window wait_window(size_t count = 1) {
    auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
      auto windows = marovane_windows();
      if (windows.size() >= count) return windows[count - 1];
      std::this_thread::sleep_for(50ms);
    }
    return None;
  }

  void key(KeySym symbol, std::vector<KeySym> modifiers = {}) {
    for (KeySym m : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), True, 0);
    KeyCode code = XKeysymToKeycode(display_, symbol);
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) {
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *m), False, 0);
    }
    XSync(display_, False);
    std::this_thread::sleep_for(150ms);
  }

  // A left click at a point of the window's content.
  void click(int x, int y) {
    Window window = wait_window();
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, window, &attributes);
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XTestFakeMotionEvent(display_, -1, attributes.x + x, attributes.y + y, 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XSync(display_, False);
    std::this_thread::sleep_for(200ms);
  }

  std::unique_ptr<marovane::e2e::ChildProcess> xvfb_;
  std::string display_name_;
  Display* display_ = nullptr;
  std::unique_ptr<Child> probe_;
};

std::string repro() {
  return "\nreproduce: ctest --test-dir $MAROVANE_BUILD_DIR -R WindowTest --output-on-failure";
}

TEST_F(WindowTest, OpensCentredAtItsFixedSizeAndCannotBeResized) {
  start_probe();
  Window window = wait_window();
  ASSERT_NE(window, None) << repro();
  ASSERT_TRUE(probe_->wait_line("message:\"probe:after-load")) << probe_->all_lines();

  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display_, window, &attributes));
  EXPECT_EQ(attributes.width, 520);
  EXPECT_EQ(attributes.height, 400);
  // On a 1440 x 900 display the top-left corner is at (460, 250).
  EXPECT_EQ(attributes.x, 460);
  EXPECT_EQ(attributes.y, 250);

  // What a window manager reads: minimum and maximum are both the content size.
  XSizeHints hints;
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display_, window, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  ASSERT_TRUE(hints.flags & PMaxSize);
  EXPECT_EQ(hints.min_width, 520);
  EXPECT_EQ(hints.min_height, 400);
  EXPECT_EQ(hints.max_width, 520);
  EXPECT_EQ(hints.max_height, 400);
}

TEST_F(WindowTest, PageLoadsFromTheSchemeAndDraws) {
  start_probe();
  Window window = wait_window();
  ASSERT_NE(window, None);
  ASSERT_TRUE(probe_->wait_line("message:\"probe:keys-ready")) << probe_->all_lines();
  EXPECT_TRUE(probe_->has_line("navigation:allowed:marovane://localhost/index.html"));

  // The window shows once the page has loaded; its first frame follows.
  std::set<unsigned long> colours;
  for (const auto deadline = Clock::now() + 10s; colours.size() <= 1 && Clock::now() < deadline;
       std::this_thread::sleep_for(50ms)) {
    XImage* image = XGetImage(display_, window, 0, 0, 520, 400, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    colours.clear();
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 520; ++x) {
        if (x < 120 && y < 80) continue;  // the probe's own text fields
        colours.insert(XGetPixel(image, x, y));
      }
    }
    XDestroyImage(image);
  }
  EXPECT_GT(colours.size(), 1u) << "the page drew nothing" << repro();
}

// From the moment the window can be seen until the page has drawn, in each
// theme: no frame is mostly white (the web view's and the window's default
// backgrounds), and before the page draws the window shows the page's own
// backdrop colour. (Xvfb shows a window's area black until its client first
// draws into it; a compositor would not show it at all: such frames are not
// the installer's.)
TEST_F(WindowTest, ShowsNoWhiteFrameBeforeThePageHasDrawnInEitherTheme) {
  struct Case {
    const char* theme;
    unsigned long backdrop;
  };
  for (const Case& c : {Case{"Adwaita:dark", 0x080c22}, Case{"Adwaita", 0xe1e7f8}}) {
    SCOPED_TRACE(c.theme);
    start_probe({std::string("GTK_THEME=") + c.theme});
    const auto deadline = Clock::now() + 20s;
    std::vector<Window> windows;
    while ((windows = marovane_windows()).empty() && Clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(windows.empty()) << repro();
    const Window window = windows.front();
    // Frames until the page has drawn (many colours), and a few more; each
    // different frame is noted once.
    int drawn_frames = 0;
    std::string frames;
    std::string last;
    bool white = false;
    bool foreign = false;
    while (drawn_frames < 5 && Clock::now() < deadline) {
      XImage* image = XGetImage(display_, window, 0, 0, 520, 400, AllPlanes, ZPixmap);
      if (image == nullptr) continue;
      std::set<unsigned long> colours;
      long near_white = 0;
      long backdrop = 0;
      for (int y = 0; y < 400; y += 2) {
        for (int x = 0; x < 520; x += 2) {
          const unsigned long pixel = XGetPixel(image, x, y) & 0xffffff;
          colours.insert(pixel);
          near_white += ((pixel >> 16) & 0xff) >= 0xf0 && ((pixel >> 8) & 0xff) >= 0xf0 &&
                        (pixel & 0xff) >= 0xf0;
          backdrop += pixel == c.backdrop;
        }
      }
      XDestroyImage(image);
      if (colours.size() == 1 && *colours.begin() == 0) continue;  // not drawn by the client yet
      const long pixels = 260 * 200;
      const bool drawn = colours.size() > 16;
      char line[96];
      std::snprintf(line, sizeof line, "%zu colours (first #%06lx), %ld near-white, %ld backdrop\n",
                    colours.size(), *colours.begin(), near_white, backdrop);
      if (line != last) frames += last = line;
      if (drawn) {
        ++drawn_frames;
      } else {
        white = white || near_white > pixels / 2;
        foreign = foreign || backdrop < pixels / 2;
      }
    }
    EXPECT_FALSE(white) << "a white frame before the page drew:\n" << frames << repro();
    EXPECT_FALSE(foreign) << "a frame in another colour than the page's backdrop:\n"
                          << frames << repro();
    EXPECT_GE(drawn_frames, 5) << "the page never drew:\n" << frames;
    probe_.reset();
  }
}

TEST_F(WindowTest, PageMessagesReachTheNativeSideUnchangedBeforeAndAfterLoad) {
  start_probe();
  ASSERT_TRUE(probe_->wait_line("message:\"probe:after-load")) << probe_->all_lines();
  int before = probe_->index_of("message:\"probe:before-load loading\"");
  int after = probe_->index_of("message:\"probe:after-load complete\"");
  EXPECT_GE(before, 0) << probe_->all_lines();
  EXPECT_GT(after, before) << probe_->all_lines();
  EXPECT_TRUE(probe_->has_line("message:\"probe:unchanged é→\\\"{}\\\"\\n\\ttail\""))
      << probe_->all_lines();
  // window.ipc cannot be replaced, deleted or changed.
  EXPECT_TRUE(probe_->has_line(
      "message:\"probe:ipc writable=false configurable=false frozen=true same=true"))
      << probe_->all_lines();
}

TEST_F(WindowTest, MessagesFromAFrameInsideThePageAreNotHeard) {
  start_probe();
  ASSERT_TRUE(probe_->wait_line("message:\"probe:subframe-tried")) << probe_->all_lines();
  // Posted later by the main frame: what the frame sent would have come first.
  ASSERT_TRUE(probe_->wait_line("message:\"probe:keys-ready")) << probe_->all_lines();
  EXPECT_FALSE(probe_->has_line("message:\"probe:from-subframe")) << probe_->all_lines();
  EXPECT_FALSE(probe_->has_line("message:\"probe:subframe-event")) << probe_->all_lines();
}

TEST_F(WindowTest, PageEventPostedByAWorkerDuringLoadArrivesAfterIt) {
  start_probe();
  ASSERT_TRUE(probe_->wait_line("message:\"probe:page-event")) << probe_->all_lines();
  EXPECT_TRUE(probe_->has_line("message:\"probe:page-event complete\"")) << probe_->all_lines();
  EXPECT_GT(probe_->index_of("message:\"probe:page-event"),
            probe_->index_of("message:\"probe:after-load"));
}

TEST_F(WindowTest, OutsideLinksAndNewWindowsDoNothing) {
  start_probe();
  ASSERT_TRUE(probe_->wait_line("message:\"probe:location")) << probe_->all_lines();
  EXPECT_TRUE(probe_->has_line("navigation:refused:https://example.com/")) << probe_->all_lines();
  EXPECT_TRUE(probe_->has_line("message:\"probe:window-open null\"")) << probe_->all_lines();
  EXPECT_TRUE(probe_->has_line("message:\"probe:location marovane://localhost/index.html\""))
      << probe_->all_lines();

  // A user's click on a link with a target, and on a button calling window.open.
  ASSERT_TRUE(probe_->wait_line("message:\"probe:keys-ready")) << probe_->all_lines();
  click(350, 65);
  ASSERT_TRUE(probe_->wait_line("message:\"probe:clicked-open", 5s)) << probe_->all_lines();
  click(350, 15);
  EXPECT_TRUE(probe_->wait_line("new-window:refused", 5s)) << probe_->all_lines();
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(probe_->has_line("message:\"probe:clicked-open null\"")) << probe_->all_lines();
  EXPECT_EQ(marovane_windows().size(), 1u);
}

TEST_F(WindowTest, FetchIsRefusedByThePolicy) {
  start_probe();
  ASSERT_TRUE(probe_->wait_line("message:\"probe:fetch-self")) << probe_->all_lines();
  ASSERT_TRUE(probe_->wait_line("message:\"probe:fetch-remote")) << probe_->all_lines();
  EXPECT_TRUE(probe_->has_line("message:\"probe:fetch-self refused\""));
  EXPECT_TRUE(probe_->has_line("message:\"probe:fetch-remote refused\""));
  EXPECT_TRUE(probe_->has_line("message:\"probe:csp-violation connect-src\""))
      << probe_->all_lines();
}

TEST_F(WindowTest, EditingShortcutsWorkInTextFieldsAndThereIsNoQuit) {
  start_probe();
  Window window = wait_window();
  ASSERT_NE(window, None);
  ASSERT_TRUE(probe_->wait_line("message:\"probe:keys-ready")) << probe_->all_lines();
  click(50, 10);              // into the first field
  key(XK_a, {XK_Control_L});  // select all in the first field
  key(XK_x, {XK_Control_L});  // cut it
  ASSERT_TRUE(probe_->wait_line("message:\"probe:probe-a=\"", 5s)) << probe_->all_lines();
  click(50, 50);  // into the second field (a Tab can be lost while the page settles)
  key(XK_v, {XK_Control_L});
  ASSERT_TRUE(probe_->wait_line("message:\"probe:probe-b=hello\"", 5s)) << probe_->all_lines();
  key(XK_c, {XK_Control_L});  // copy with nothing selected changes nothing
  key(XK_z, {XK_Control_L});
  ASSERT_TRUE(probe_->wait_line("message:\"probe:probe-b=\"", 5s)) << probe_->all_lines();
  key(XK_z, {XK_Control_L, XK_Shift_L});
  EXPECT_TRUE(probe_->wait_count("message:\"probe:probe-b=hello\"", 2, 5s)) << probe_->all_lines();
  key(XK_q, {XK_Control_L});
  EXPECT_EQ(probe_->wait_exit(1s), -1) << "Ctrl+Q ended the installer";
  EXPECT_EQ(marovane_windows().size(), 1u);
}

TEST_F(WindowTest, ClosingTheWindowExitsWithZeroAtOnceWhileAWorkerRuns) {
  start_probe();
  Window window = wait_window();
  ASSERT_NE(window, None);
  ASSERT_TRUE(probe_->wait_line("message:\"probe:after-load")) << probe_->all_lines();
  // What the close button does: ask the window to close.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
  EXPECT_EQ(probe_->wait_exit(5s), 0) << probe_->all_lines();
}

// A session that ends, a terminal that closes, Ctrl+C: the close button.
TEST_F(WindowTest, TermHupAndIntSignalsAreTheCloseButton) {
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(number));
    start_probe();
    ASSERT_TRUE(probe_->wait_line("message:\"probe:after-load")) << probe_->all_lines();
    kill(probe_->pid(), number);
    EXPECT_EQ(probe_->wait_exit(5s), 0) << probe_->all_lines();
  }
}

// The web content processes of a process: its descendants named after
// WebKit's web process.
std::vector<pid_t> web_processes(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent)
  std::vector<pid_t> named;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const pid_t pid = std::atoi(entry.path().filename().c_str());
    if (pid <= 0) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    const std::string name = line.substr(line.find('(') + 1, line.rfind(')') - line.find('(') - 1);
    pid_t parent = 0;
    std::sscanf(line.c_str() + line.rfind(')') + 2, "%*c %d", &parent);
    parents.emplace_back(pid, parent);
    if (name.starts_with("WebKitWebProces")) named.push_back(pid);
  }
  std::vector<pid_t> found;
  for (pid_t pid : named) {
    for (pid_t up = pid; up > 1;) {
      auto it =
          std::find_if(parents.begin(), parents.end(), [up](auto p) { return p.first == up; });
      if (it == parents.end()) break;
      up = it->second;
      if (up == root) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

// Asks the page for what it shows and reads its answer: the progress bar's
// text (null when there is none), whether the done screen's Launch button is
// there, and the launch context's folder.
marovane::Json page_state(marovane::e2e::HeadlessHost& host) {
  const std::string ask =
      "eval:window.ipc.postMessage('probe:' + JSON.stringify({"
      "progress: document.querySelector('#installer-progress')?.textContent ?? null,"
      "launch: document.querySelector('#installer-launch') !== null,"
      "dir: (window.MAROVANE_INSTALLER || {}).dir ?? null}))";
  if (!host.send(ask)) return nullptr;
  // A question asked while the page is being loaded again is not answered.
  const auto deadline = Clock::now() + 3s;
  while (Clock::now() < deadline) {
    const auto line = host.read_line(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (!line) break;
    const std::string prefix = "message:\"probe:";
    if (!line->starts_with(prefix)) continue;
    const std::string text = marovane::Json::parse(line->substr(8)).get<std::string>();
    return marovane::Json::parse(text.substr(6));
  }
  return nullptr;
}

// The last lines of a run, for a failure's message.
std::string tail(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = lines.size() > 30 ? lines.size() - 30 : 0; i < lines.size(); ++i) {
    text += lines[i].substr(0, 200) + "\n";
  }
  return text;
}

// Polls the page until its state satisfies the condition, for up to 30 s.
template <typename Condition>
marovane::Json wait_page(marovane::e2e::HeadlessHost& host, Condition condition) {
  marovane::Json state = nullptr;
  const auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline) {
    state = page_state(host);
    if (state.is_object() && condition(state)) break;
    std::this_thread::sleep_for(200ms);
  }
  return state;
}

// The page's web content process killed mid-install in the real window: the
// page is loaded again with its launch context, is given the running
// install's progress, follows it to the end and shows the done screen; the
// install itself never noticed.
TEST_F(WindowTest, PageComesBackWithTheRunningInstallWhenItsWebProcessIsKilled) {
  using namespace marovane::e2e;
  auto server = ReleaseServer::start({.packages = build_dir() / "demo-packages"});
  ASSERT_TRUE(server) << server.error();
  // Half a minute of download for the newest demo package: still running when
  // the page is back, however slow a new web process is to start.
  ASSERT_TRUE((*server)->set_faults({{"download", {{"chunk_delay_ms", 50}}}}));
  auto started = HeadlessHost::start(
      **server, {.env = {{"DISPLAY", display_name_}, {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}},
                 .executable = WINDOW_INSTALLER_PATH});
  ASSERT_TRUE(started) << started.error();
  HeadlessHost& host = **started;
  ASSERT_TRUE(host.read_line()) << "no launch context";
  ASSERT_TRUE(host.read_event("folder")) << "the page asked for no free space";
  const std::string dir = (host.home() / "Applications").string();

  // The user presses Install on the options screen.
  marovane::Json state =
      wait_page(host, [](const marovane::Json& s) { return s["dir"].is_string(); });
  ASSERT_EQ(state["dir"], dir) << state.dump();
  ASSERT_TRUE(host.send("eval:document.querySelector('#installer-install').click()"));
  std::optional<marovane::Json> progress;
  while ((progress = host.read_event("progress")) && progress->value("downloaded", 0) < 1'000'000) {
  }
  ASSERT_TRUE(progress) << "the download did not start";

  const std::vector<pid_t> before = web_processes(host.pid());
  ASSERT_FALSE(before.empty()) << "the page's web process was not found";
  for (pid_t pid : before) ASSERT_EQ(kill(pid, SIGKILL), 0);

  // Loaded again: the launch context is back, and the page shows the
  // install's progress, not the options screen.
  state = wait_page(host, [](const marovane::Json& s) { return s["progress"].is_string(); });
  ASSERT_TRUE(state["progress"].is_string()) << state.dump() << "\n"
                                             << tail(host.lines()) << host.stderr_text();
  EXPECT_EQ(state["dir"], dir);
  const std::string shown = state["progress"];
  EXPECT_TRUE(shown.find("Downloading Marovane 1.6.0") != std::string::npos ||
              shown.find("Checking the signature") != std::string::npos ||
              shown.find("Installing files") != std::string::npos)
      << shown;
  for (pid_t pid : web_processes(host.pid())) {
    EXPECT_EQ(std::count(before.begin(), before.end(), pid), 0) << "the killed process is back";
  }

  // The install goes on to its end, and the page with it.
  const auto installed = [&host] {
    return std::any_of(host.lines().begin(), host.lines().end(), [](const std::string& line) {
      const auto event = page_event_of(line);
      return event && event->value("type", "") == "installed";
    });
  };
  ASSERT_TRUE(installed() || host.read_event("installed", 120s)) << "the install did not complete";
  state = wait_page(host, [](const marovane::Json& s) { return s["launch"] == true; });
  EXPECT_EQ(state["launch"], true) << state.dump();
  EXPECT_TRUE(
      std::filesystem::exists(host.home() / "Applications/Marovane.app/Contents/Info.plist"));
}

TEST_F(WindowTest, FatalAlertWaitsForOkThenExitsWithOne) {
  start_probe({"MAROVANE_PROBE_FATAL=1"});
  // The alert alone: the window waits for a page, which never comes.
  Window alert = wait_window();
  EXPECT_TRUE(is_dialog(alert)) << "the first window is not the alert";
  ASSERT_NE(alert, None) << probe_->standard_error();
  EXPECT_EQ(probe_->wait_exit(500ms), -1) << "the alert did not wait";
  XSetInputFocus(display_, alert, RevertToParent, CurrentTime);
  XSync(display_, False);
  std::this_thread::sleep_for(200ms);
  key(XK_Return);
  EXPECT_EQ(probe_->wait_exit(5s), 1);
  EXPECT_NE(probe_->standard_error().find("probe fatal alert"), std::string::npos);
}

// The shipped start sequence with an unusable embedded key: the alert alone,
// before any window, no log line, and status 1 once OK is pressed.
TEST_F(WindowTest, UnusableEmbeddedKeyShowsOnlyTheDamagedAlertAndExitsWithOneAfterOk) {
  struct Case {
    const char* damage;
    const char* text;
  };
  for (const Case& c : {
           Case{"digest",
                "This installer is damaged: embedded public key does not match its pinned SHA-256"},
           Case{"garbage", "This installer is damaged: embedded public key"},
       }) {
    SCOPED_TRACE(c.damage);
    const std::filesystem::path home =
        testing::TempDir() + "window_test_damaged_" + std::to_string(getpid()) + "_" + c.damage;
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    start_program({DAMAGED_KEY_INSTALLER_PATH, c.damage}, {"HOME=" + home.string()});

    Window alert = wait_window();
    ASSERT_NE(alert, None) << probe_->standard_error() << repro();
    EXPECT_TRUE(is_dialog(alert)) << "the first window is not the alert";
    EXPECT_EQ(probe_->wait_exit(500ms), -1) << "the alert did not wait";
    EXPECT_EQ(marovane_windows().size(), 1u) << "a window opened beside the alert";
    const std::filesystem::path log = home / "Library/Logs/Marovane/installer.log";
    EXPECT_FALSE(std::filesystem::exists(log)) << "the log was opened before the alert";

    XSetInputFocus(display_, alert, RevertToParent, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(200ms);
    key(XK_Return);
    EXPECT_EQ(probe_->wait_exit(5s), 1);
    EXPECT_NE(probe_->standard_error().find(c.text), std::string::npos) << probe_->standard_error();
    EXPECT_FALSE(std::filesystem::exists(log)) << "the log was opened";
    std::filesystem::remove_all(home);
  }
}

TEST(WindowWithoutDisplay, ReportsThatTheWindowCouldNotOpenAndExitsWithOne) {
  Child probe({probe_path()}, environment_without({"DISPLAY", "WAYLAND_DISPLAY"}));
  ASSERT_EQ(probe.wait_exit(20s), 1);
  EXPECT_NE(probe.standard_error().find("The installer window could not open: no display to open"),
            std::string::npos)
      << probe.standard_error();
}

TEST(WindowWithoutDisplay, TheInstallerShowsTheWindowFailureAndExitsWithOne) {
  std::string home = testing::TempDir() + "window_test_home_" + std::to_string(getpid());
  auto env = environment_without({"DISPLAY", "WAYLAND_DISPLAY", "HOME"});
  env.push_back("HOME=" + home);
  Child installer({INSTALLER_PATH}, env);
  ASSERT_EQ(installer.wait_exit(20s), 1);
  EXPECT_NE(
      installer.standard_error().find("The installer window could not open: no display to open"),
      std::string::npos)
      << installer.standard_error();
  // The web view's helper processes may still be writing their caches under
  // the home folder for a moment after the installer has ended.
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::error_code error;
    std::filesystem::remove_all(home, error);
    if (!error) break;
    std::this_thread::sleep_for(100ms);
  }
}

}  // namespace
