/*
 * Carries events from any thread to the main loop through a locked queue, waking the loop after
 * each accepted post.
 */
#include "bridge/loop_proxy.hpp"

namespace marovane {

void LoopQueue::set_waker(std::function<void()> waker) { waker_ = std::move(waker); }

void LoopQueue::post(LoopEvent event) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) {
      return;
    }
    events_.push_back(std::move(event));
  }
  // Runs after the lock's scope has closed, so a waker that leads straight to take() does not
  // deadlock on the mutex.
  if (waker_) {
    waker_();
  }
}

std::optional<LoopEvent> LoopQueue::take() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) {
    return std::nullopt;
  }
  LoopEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void LoopQueue::end() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  events_.clear();
}

void send_page_event(const LoopProxy& proxy, Json event) {
  proxy.post(LoopEvent{LoopEvent::Page{std::move(event)}});
}

}  // namespace marovane
