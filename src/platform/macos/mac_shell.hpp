// The installer's host on macOS: one AppKit window whose whole content is a
// WKWebView showing the embedded page, and the application's run loop as the
// installer's loop. This header holds C++ types only; the AppKit and WebKit
// objects live in the implementation's State.
#pragma once

#include <memory>

#include "platform/platform.hpp"

namespace marovane::platform {

// Construct on the process's first thread; every member runs on that thread
// except show_fatal_error, which any thread may call, and the loop's waker
// (inside create_loop's queue), which posting threads run. The shell is never
// destroyed while the process runs: the process ends through exit().
class MacShell final : public Shell {
 public:
  MacShell();
  ~MacShell() override;
  MacShell(const MacShell&) = delete;
  MacShell& operator=(const MacShell&) = delete;

  // Events posted from any thread wake a run-loop source scheduled in the
  // default mode only: while the folder panel or an alert is open they wait.
  // From here on a quit of the application (the Dock's Quit, logging out, a
  // quit Apple Event) is the window's close button.
  LoopProxy create_loop() override;
  // The main menu: an application menu with Hide, Hide Others and Show All,
  // and an Edit menu whose items send undo:, redo:, cut:, copy:, paste: and
  // selectAll: to the first responder. There is no Quit.
  void install_edit_menu() override;
  // Titled, closable, minimisable, not resizable; centred on the main display.
  Status create_window(const WindowAttributes& attributes) override;
  Status create_web_view(const WebViewSettings& settings, WebViewCallbacks callbacks) override;
  void evaluate_script(std::string script) override;
  // The open panel: folders only, one at a time, new folders allowed.
  std::optional<std::filesystem::path> choose_folder(
      std::string_view title, const std::optional<std::filesystem::path>& start) override;
  // A critical alert with one OK button. The application object is made here
  // when nothing has made it yet (a failure before the loop exists).
  [[noreturn]] void show_fatal_error(std::string_view message) override;
  // The main display's size in points, from CoreGraphics.
  DisplaySize main_display_size();
  // The system web view comes with macOS: the text says to update macOS.
  std::string_view web_view_missing_text() const override;
  [[noreturn]] void run(std::function<void(LoopEvent)> on_loop_event,
                        std::function<void(WindowEvent)> on_window_event) override;
  [[noreturn]] void exit(int status) override;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace marovane::platform
