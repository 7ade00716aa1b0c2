// The installer's host on Linux: one GTK window whose whole content is a
// WebKitGTK view showing the embedded page, and the GLib main loop as the
// installer's loop.
#pragma once

#include <memory>

#include "platform/platform.hpp"

namespace marovane::platform {

// Construct on the process's first thread; every member except the loop's
// waker (inside create_loop's queue) runs on that thread. The shell is never
// destroyed while the process runs: the process ends through exit().
class GtkShell final : public Shell {
 public:
  GtkShell();
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Connects to the display too (when that fails, create_window reports why)
  // and starts the web view's helper processes, so that they get ready while
  // the window is made and the launch context worked out. From here on
  // SIGTERM, SIGHUP and SIGINT are the window's close button.
  LoopProxy create_loop() override;
  // Window shortcuts that send Undo (Ctrl+Z), Redo (Shift+Ctrl+Z), Cut,
  // Copy, Paste and Select All (Ctrl+X, C, V, A) to the page, whatever has
  // its focus; attached when the window is created. There is no Quit.
  void install_edit_menu() override;
  Status create_window(const WindowAttributes& attributes) override;
  Status create_web_view(const WebViewSettings& settings, WebViewCallbacks callbacks) override;
  void evaluate_script(std::string script) override;
  std::optional<std::filesystem::path> choose_folder(
      std::string_view title, const std::optional<std::filesystem::path>& start) override;
  // Prints the message on standard error too, so it is seen without a display.
  [[noreturn]] void show_fatal_error(std::string_view message) override;
  // Names WebKitGTK, the system web view here, and where it is to be had.
  std::string_view web_view_missing_text() const override;
  [[noreturn]] void run(std::function<void(LoopEvent)> on_loop_event,
                        std::function<void(WindowEvent)> on_window_event) override;
  [[noreturn]] void exit(int status) override;

  struct State;

 private:
  // The primary monitor's size, where the window is centred; zero without one.
  DisplaySize main_display_size();

  std::unique_ptr<State> state_;
};

}  // namespace marovane::platform
