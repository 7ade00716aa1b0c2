#include "platform/headless/headless_shell.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace marovane::platform {

namespace {

// The write end of the close signals' pipe, set before their handler is
// installed and never changed; non-blocking, so the handler never waits.
int close_signal_fd = -1;

extern "C" void on_close_signal(int) {
  const int saved = errno;
  const char byte = 1;
  (void)::write(close_signal_fd, &byte, 1);
  errno = saved;
}

}  // namespace

void HeadlessShell::watch_close_signals() {
  int fds[2] = {-1, -1};
  if (close_signal_fd >= 0 || ::pipe(fds) != 0) {
    return;
  }
  for (const int fd : fds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  close_signal_fd = fds[1];
  std::thread([this, read_fd = fds[0]] {
    char byte = 0;
    ssize_t got = 0;
    while ((got = ::read(read_fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    if (got != 1) {
      return;
    }
    std::lock_guard lock(mutex_);
    close_signalled_ = true;
    ready_.notify_one();
  }).detach();
  struct sigaction action {};
  action.sa_handler = on_close_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
    ::sigaction(number, &action, nullptr);
  }
}

LoopProxy HeadlessShell::create_loop() {
  watch_close_signals();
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
  // One turn: the close button when a close signal came, else a queued loop
  // event, else the next page message, else, once input has ended, the close
  // button.
  using Turn = std::variant<LoopEvent, std::string, WindowEvent>;
  for (;;) {
    Turn turn = [this]() -> Turn {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] {
        return close_signalled_ || !events_.empty() || !messages_.empty() || input_ended_;
      });
      if (close_signalled_) {
        return WindowEvent::CloseRequested;
      }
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
