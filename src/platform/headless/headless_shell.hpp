// The headless host: the installer's real start sequence, loop and handlers
// with standard input and output in place of the window and web view.
//
// stdin: one page message per line, delivered as the web view delivers a
// message; end of input counts as the window's close button, pressed once the
// events already queued have been handled. SIGTERM, SIGHUP and SIGINT count as
// the close button too, pressed at once (before messages still waiting).
// stdout: one line per script the web view would evaluate, in order, flushed
// per line. The folder chooser answers with MAROVANE_CHOSEN_FOLDER, or as
// cancelled when it is unset. A fatal alert goes to stderr, then exit 1.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "platform/platform.hpp"

namespace marovane::platform {

class HeadlessShell final : public Shell {
 public:
  LoopProxy create_loop() override;
  void install_edit_menu() override {}
  Status create_window(const WindowAttributes& attributes) override;
  Status create_web_view(const WebViewSettings& settings, WebViewCallbacks callbacks) override;
  void evaluate_script(std::string script) override;
  std::optional<std::filesystem::path> choose_folder(
      std::string_view title, const std::optional<std::filesystem::path>& start) override;
  [[noreturn]] void show_fatal_error(std::string_view message) override;
  std::string_view web_view_missing_text() const override;
  [[noreturn]] void run(std::function<void(LoopEvent)> on_loop_event,
                        std::function<void(WindowEvent)> on_window_event) override;
  [[noreturn]] void exit(int status) override;

 private:
  std::shared_ptr<LoopQueue> queue_;  // set by create_loop before other threads exist
  WebViewCallbacks callbacks_;        // main thread only
  // The loop's events and the page's messages, each in their order. The
  // queue's waker (any posting thread) pushes events under mutex_, the stdin
  // reader pushes messages and sets input_ended_ under it, and the main thread
  // pops both under it and hands each message to the callback itself.
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<LoopEvent> events_;      // guarded by mutex_
  std::deque<std::string> messages_;  // guarded by mutex_
  bool input_ended_ = false;          // guarded by mutex_
  bool close_signalled_ = false;      // guarded by mutex_; set by the signal watcher

  // Hands SIGTERM, SIGHUP and SIGINT to the loop: their handler only writes a
  // byte to a pipe, and a thread of its own reads it and sets close_signalled_.
  void watch_close_signals();
};

}  // namespace marovane::platform
