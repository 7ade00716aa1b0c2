// The installer's real start sequence, main loop and handlers in the real GTK
// window, with the settings the headless host takes from its environment
// (so a test points it at its own release server and stand-ins) and the
// headless host's output: one line per script handed to the page, the
// launch-context script first. Besides, for tests that drive and watch the
// real page:
//   stdout  message:<json string>   a message the page posted
//   stdin   a line                  posted as a page message, as if the page sent it
//   stdin   eval:<script>           evaluated in the page instead
// End of input is the close button.
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <utility>

#include "app/settings.hpp"
#include "app/start_sequence.hpp"
#include "platform/linux/gtk_shell.hpp"

namespace {

using marovane::LoopEvent;
using marovane::LoopProxy;
using marovane::Status;
using namespace marovane::platform;

void print_line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Forwards every call to the GTK shell and echoes what the page is told and
// says. Main thread, except the standard-input reader.
class EchoShell final : public Shell {
 public:
  LoopProxy create_loop() override {
    proxy_.emplace(window_.create_loop());
    return *proxy_;
  }
  void install_edit_menu() override { window_.install_edit_menu(); }
  Status create_window(const WindowAttributes& attributes) override {
    return window_.create_window(attributes);
  }
  Status create_web_view(const WebViewSettings& settings, WebViewCallbacks callbacks) override {
    print_line(settings.before_page_script);
    callbacks.on_message = [forward = std::move(callbacks.on_message)](std::string text) {
      print_line("message:" + marovane::Json(text).dump());
      forward(std::move(text));
    };
    std::thread([proxy = *proxy_] {
      std::string line;
      while (std::getline(std::cin, line)) {
        proxy.post(LoopEvent{LoopEvent::Message{std::move(line)}});
      }
      proxy.post(LoopEvent{LoopEvent::Close{}});
    }).detach();
    return window_.create_web_view(settings, std::move(callbacks));
  }
  void evaluate_script(std::string script) override {
    print_line(script);
    window_.evaluate_script(std::move(script));
  }
  std::optional<std::filesystem::path> choose_folder(
      std::string_view title, const std::optional<std::filesystem::path>& start) override {
    return window_.choose_folder(title, start);
  }
  [[noreturn]] void show_fatal_error(std::string_view message) override {
    window_.show_fatal_error(message);
  }
  std::string_view web_view_missing_text() const override {
    return window_.web_view_missing_text();
  }
  [[noreturn]] void run(std::function<void(LoopEvent)> on_loop_event,
                        std::function<void(WindowEvent)> on_window_event) override {
    window_.run(
        [this, on_loop_event = std::move(on_loop_event)](LoopEvent event) {
          auto* message = std::get_if<LoopEvent::Message>(&event.value);
          if (message != nullptr && message->text.starts_with("eval:")) {
            window_.evaluate_script(message->text.substr(5));
            return;
          }
          on_loop_event(std::move(event));
        },
        std::move(on_window_event));
  }
  [[noreturn]] void exit(int status) override { window_.exit(status); }

 private:
  GtkShell window_;
  std::optional<LoopProxy> proxy_;
};

}  // namespace

int main() {
  static EchoShell shell;
  marovane::run_installer(shell, marovane::Settings::from_build_and_environment());
}
