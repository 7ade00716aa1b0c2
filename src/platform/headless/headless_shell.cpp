#include "platform/headless/headless_shell.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace marovane::platform {

LoopProxy HeadlessShell::create_loop() {
  queue_ = std::make_shared<LoopQueue>();
  // Moves what was posted into the host's own queue. Draining under mutex_
  // keeps the order of posts from different threads.
  queue_->set_waker([this] {
    std::lock_guard lock(mutex_);
    while (std::optional<LoopEvent> event = queue_->take()) {
      events_.push_back(std::move(*event));
    }
    ready_.notify_one();
  });
  return LoopProxy(queue_);
}

Status HeadlessShell::create_window(const WindowAttributes&) { return Ok{}; }

Status HeadlessShell::create_web_view(const WebViewSettings& settings, WebViewCallbacks callbacks) {
  callbacks_ = std::move(callbacks);
  evaluate_script(settings.before_page_script);
  // The "page": each line of standard input is one posted message, handed to
  // the main thread, which delivers it as the web view would.
  std::thread([this] {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::lock_guard lock(mutex_);
      messages_.push_back(std::move(line));
      ready_.notify_one();
    }
    std::lock_guard lock(mutex_);
    input_ended_ = true;
    ready_.notify_one();
  }).detach();
  return Ok{};
}

void HeadlessShell::evaluate_script(std::string script) {
  script.push_back('\n');
  std::fwrite(script.data(), 1, script.size(), stdout);
  std::fflush(stdout);
}

std::optional<std::filesystem::path> HeadlessShell::choose_folder(
    std::string_view, const std::optional<std::filesystem::path>&) {
  const char* chosen = std::getenv("MAROVANE_CHOSEN_FOLDER");
  if (chosen == nullptr) {
    return std::nullopt;
  }
  return std::filesystem::path(chosen);
}

std::string_view HeadlessShell::web_view_missing_text() const {
  return "The installer needs the system web view. Install or update it and run the installer "
         "again.";
}

void HeadlessShell::show_fatal_error(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  exit(1);
}

void HeadlessShell::run(std::function<void(LoopEvent)> on_loop_event,
                        std::function<void(WindowEvent)> on_window_event) {
  // One turn: a queued loop event first, else the next page message, else,
  // once input has ended, the close button.
  using Turn = std::variant<LoopEvent, std::string, WindowEvent>;
  for (;;) {
    Turn turn = [this]() -> Turn {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return !events_.empty() || !messages_.empty() || input_ended_; });
      if (!events_.empty()) {
        LoopEvent next = std::move(events_.front());
        events_.pop_front();
        return next;
      }
      if (!messages_.empty()) {
        std::string next = std::move(messages_.front());
        messages_.pop_front();
        return next;
      }
      return WindowEvent::CloseRequested;
    }();
    if (auto* event = std::get_if<LoopEvent>(&turn)) {
      on_loop_event(std::move(*event));
    } else if (auto* message = std::get_if<std::string>(&turn)) {
      callbacks_.on_message(std::move(*message));
    } else {
      on_window_event(std::get<WindowEvent>(turn));
    }
  }
}

void HeadlessShell::exit(int status) {
  if (queue_) {
    queue_->end();
  }
  // Not fflush(nullptr): the stdin reader may hold standard input's lock.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace marovane::platform
