// A loop queue and its proxy for tests that look at what was posted, and the
// events waiting in it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bridge/loop_proxy.hpp"

namespace marovane {

// Every event waiting in the queue, oldest first; the queue is empty after.
inline std::vector<LoopEvent> drain(LoopQueue& queue) {
  std::vector<LoopEvent> events;
  while (auto event = queue.take()) {
    events.push_back(std::move(*event));
  }
  return events;
}

struct LoopQueueTest : ::testing::Test {
  std::shared_ptr<LoopQueue> queue = std::make_shared<LoopQueue>();
  LoopProxy proxy{queue};
};

}  // namespace marovane
