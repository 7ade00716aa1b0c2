// The main loop's queue and the handle through which any thread posts to it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "bridge/loop_event.hpp"

namespace marovane {

// First in, first out; many producers, one consumer (the main thread).
class LoopQueue {
 public:
  // Called after every successful post, on the posting thread, without the
  // queue's lock held: the platform's loop uses it to wake the main thread.
  // Set once by the platform before any other thread exists.
  void set_waker(std::function<void()> waker);

  // Appends the event and wakes the consumer. Does nothing after end().
  void post(LoopEvent event);
  // Main thread: the oldest event, or nothing when the queue is empty.
  std::optional<LoopEvent> take();
  // Main thread: the loop has ended; later posts are dropped.
  void end();

 private:
  std::mutex mutex_;
  std::deque<LoopEvent> events_;  // guarded by mutex_
  bool ended_ = false;            // guarded by mutex_
  std::function<void()> waker_;   // written once before threads start, then read-only
};

// A cloneable handle on the main loop's queue, usable from any thread; each
// worker owns its own copy. Posting after the loop has ended does nothing.
class LoopProxy {
 public:
  explicit LoopProxy(std::shared_ptr<LoopQueue> queue) : queue_(std::move(queue)) {}
  void post(LoopEvent event) const { queue_->post(std::move(event)); }

 private:
  std::shared_ptr<LoopQueue> queue_;
};

// Any thread: posts LoopEvent::Page(event). Dropped when the loop is gone.
void send_page_event(const LoopProxy& proxy, Json event);

}  // namespace marovane
