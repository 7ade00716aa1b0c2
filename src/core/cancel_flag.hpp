// A request to stop long-running work, set by one thread and read by another.
#pragma once

#include <atomic>

namespace marovane {

// Asks a running download to stop. Set by cancel, close and the window's
// close button; cleared when an install starts; read by the download loop
// before each read. A lone flag: no ordering with other memory is needed.
class CancelFlag {
 public:
  void set() { flag_.store(true, std::memory_order_relaxed); }
  void clear() { flag_.store(false, std::memory_order_relaxed); }
  bool is_set() const { return flag_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> flag_{false};
};

}  // namespace marovane
