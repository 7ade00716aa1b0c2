// The one interface between the installer's core and the system it shows its
// window on. One implementation per host: linux/ (GTK + WebKitGTK), macos/
// (AppKit + WKWebView) and headless/ (standard input and output, for tests).
// The core includes only this header, never a host's own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/loop_proxy.hpp"
#include "core/result.hpp"

namespace marovane::platform {

struct WindowAttributes {
  std::string title;   // "Marovane"
  double width = 520;  // content size in points
  double height = 400;
};

struct WebViewSettings {
  std::string scheme;              // "marovane", served by serve_asset
  std::string start_url;           // "marovane://localhost/index.html"
  std::string before_page_script;  // run in the main frame before any page script
};

// All called on the main thread.
struct WebViewCallbacks {
  // The text a page passed to window.ipc.postMessage, unchanged.
  std::function<void(std::string text)> on_message;
  // Whether a navigation to this URL may proceed.
  std::function<bool(std::string_view url)> on_navigation;
  // Whether a request to open a new window may proceed.
  std::function<bool()> on_new_window;
  // The page's content process ended (a crash, memory pressure) and the start
  // page has been loaded again: the channel and the before-page script are in
  // place as on the first load, but the page starts from its beginning.
  // Scripts handed to evaluate_script between the end and now were dropped:
  // this callback is where the page gets its state back. May be empty.
  std::function<void()> on_page_reloaded;
};

// What the loop hands to its handler besides its own queue's events.
enum class WindowEvent { CloseRequested };

struct DisplaySize {
  double width = 0;  // points
  double height = 0;
};

// Top-left corner of a window of the given size centred on the display,
// never left of or above its edge.
struct WindowPosition {
  double x = 0;
  double y = 0;
};
WindowPosition centred_position(DisplaySize display, double width, double height);

// One host. Every member is called on the process's first thread, which is
// also the loop's, except where a comment says otherwise.
class Shell {
 public:
  virtual ~Shell() = default;

  // Creates the main loop on the calling thread and gives its first proxy.
  virtual LoopProxy create_loop() = 0;
  // The application's Edit menu (editing shortcuts, no Quit).
  virtual void install_edit_menu() = 0;
  // The window is not shown yet: it appears when the web view's first load
  // has ended (or FIRST_SHOW_LIMIT_MS after the load began, whichever comes
  // first), painted in the page's backdrop until the page draws, so that no
  // white frame comes first. Without a web view it stays hidden.
  virtual Status create_window(const WindowAttributes& attributes) = 0;
  // Creates the web view inside the window; it starts loading at once.
  virtual Status create_web_view(const WebViewSettings& settings, WebViewCallbacks callbacks) = 0;
  // Evaluates a script in the page without waiting or reporting errors.
  // Scripts given before the first load has finished run right after it, in
  // order; those given while the page is being loaded again after its content
  // process ended are dropped (see WebViewCallbacks::on_page_reloaded).
  virtual void evaluate_script(std::string script) = 0;
  // The modal folder chooser; nothing when the user cancels.
  virtual std::optional<std::filesystem::path> choose_folder(
      std::string_view title, const std::optional<std::filesystem::path>& start) = 0;
  // A blocking critical alert titled with the product's name; then exit(1).
  [[noreturn]] virtual void show_fatal_error(std::string_view message) = 0;
  // The first paragraph of the alert shown when the web view cannot be
  // created: names this platform's system web view and how to get or update it.
  virtual std::string_view web_view_missing_text() const = 0;
  // Runs the loop: each queue event and window event goes to its handler, on
  // this thread. Never returns; the handlers end the process through exit().
  [[noreturn]] virtual void run(std::function<void(LoopEvent)> on_loop_event,
                                std::function<void(WindowEvent)> on_window_event) = 0;
  // Ends the process at once with the status; workers are not waited for.
  [[noreturn]] virtual void exit(int status) = 0;
};

}  // namespace marovane::platform
