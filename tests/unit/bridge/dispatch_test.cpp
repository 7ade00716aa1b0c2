/*
 * Checks the two directions between page and installer: a message text is decoded and handed to
 * the matching handler in Routes, and events for the page are posted through the proxy onto the
 * loop's queue. The fixture supplies the queue and the proxy.
 */
#include "bridge/dispatch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "bridge/loop_proxy.hpp"
#include "bridge/page_event.hpp"
#include "test_support/loop_queue_fixture.hpp"

namespace marovane {
namespace {

using DispatchTest = LoopQueueTest;

TEST_F(DispatchTest, RoutesEachTypeToItsRowAndDropsTypesWithoutOne) {
  std::vector<std::string> calls;
  Routes routes{.disk_space = [&](const std::string& dir) { calls.push_back("disk " + dir); },
                .install = [&](const InstallRequest& r) { calls.push_back("install " + r.dir); },
                .cancel = [&] { calls.push_back("cancel"); }};
  // Three of the six texts reach a handler. "preflight" and "launch" have no row in these routes,
  // and "nonsense" does not decode.
  for (const char* text : {R"({"type":"diskSpace","dir":"/x"})", R"({"type":"preflight"})",
                           R"({"type":"install","dir":"/y"})", "nonsense", R"({"type":"cancel"})",
                           R"({"type":"launch"})"}) {
    dispatch_message(text, routes);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"disk /x", "install /y", "cancel"}));
}

TEST_F(DispatchTest, PostingAfterTheLoopEndedIsDropped) {
  queue->end();
  send_page_event(proxy, folder_event("/", 1));
  EXPECT_TRUE(drain(*queue).empty());
}

TEST_F(DispatchTest, EventsFromManyThreadsKeepEachThreadsOrder) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 1000; ++i) {
        send_page_event(proxy, Json{{"t", t}, {"i", i}});
      }
    });
  }
  // All threads are joined before draining, so the queue already holds all 4000 events.
  for (auto& thread : threads) {
    thread.join();
  }
  std::vector<int> next(4, 0);
  for (const LoopEvent& event : drain(*queue)) {
    const Json& e = std::get<LoopEvent::Page>(event.value).event;
    // next[t] is the number expected from thread t. Threads may interleave freely, but each one's
    // events must count up from 0.
    EXPECT_EQ(e["i"].get<int>(), next[e["t"].get<int>()]++);
  }
  EXPECT_EQ(next, std::vector<int>(4, 1000));
}

}  // namespace
}  // namespace marovane
