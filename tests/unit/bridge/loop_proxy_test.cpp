/*
 * Checks posting to the loop's queue through its proxy: an event sent after the end is dropped
 * quietly, and events from several threads arrive complete, in order per thread.
 */
#include "bridge/loop_proxy.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "test_support/loop_queue_fixture.hpp"

namespace marovane {
namespace {

using LoopProxyTest = LoopQueueTest;

TEST_F(LoopProxyTest, PostingAfterTheLoopEndedIsDropped) {
  queue->end();
  send_page_event(proxy, Json{{"type", "folder"}, {"dir", "/"}, {"freeBytes", 1}});
  EXPECT_TRUE(drain(*queue).empty());
}

TEST_F(LoopProxyTest, EventsFromManyThreadsKeepEachThreadsOrder) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 1000; ++i) {
        send_page_event(proxy, Json{{"t", t}, {"i", i}});
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  std::vector<int> next(4, 0);
  for (const LoopEvent& event : drain(*queue)) {
    const Json& e = std::get<LoopEvent::Page>(event.value).event;
    // Only the order within a thread is checked; how the four threads interleave is left open.
    EXPECT_EQ(e["i"].get<int>(), next[e["t"].get<int>()]++);
  }
  // A lost event would leave its thread's counter short of 1000.
  EXPECT_EQ(next, std::vector<int>(4, 1000));
}

}  // namespace
}  // namespace marovane
