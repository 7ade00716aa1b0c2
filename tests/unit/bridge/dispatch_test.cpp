#include "bridge/dispatch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "bridge/page_event.hpp"

namespace marovane {
namespace {

std::vector<LoopEvent> drain(LoopQueue& queue) {
  std::vector<LoopEvent> events;
  while (auto event = queue.take()) {
    events.push_back(std::move(*event));
  }
  return events;
}

struct DispatchTest : ::testing::Test {
  std::shared_ptr<LoopQueue> queue = std::make_shared<LoopQueue>();
  LoopProxy proxy{queue};
};

TEST_F(DispatchTest, RoutesEachTypeToItsRowAndDropsTypesWithoutOne) {
  std::vector<std::string> calls;
  Routes routes{.disk_space = [&](const std::string& dir) { calls.push_back("disk " + dir); },
                .install = [&](const InstallRequest& r) { calls.push_back("install " + r.dir); },
                .cancel = [&] { calls.push_back("cancel"); }};
  for (const char* text : {R"({"type":"diskSpace","dir":"/x"})", R"({"type":"preflight"})",
                           R"({"type":"install","dir":"/y"})", "nonsense", R"({"type":"cancel"})",
                           R"({"type":"launch"})"}) {
    dispatch_message(text, routes);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"disk /x", "install /y", "cancel"}));
}

TEST_F(DispatchTest, DiskSpaceAnswersThroughTheQueue) {
  on_disk_space(proxy, "/tmp/Missing/Deeper");
  on_disk_space(proxy, "");
  const auto events = drain(*queue);
  ASSERT_EQ(events.size(), 2u);
  const Json& first = std::get<LoopEvent::Page>(events[0].value).event;
  EXPECT_EQ(first["dir"], "/tmp/Missing/Deeper");
  EXPECT_TRUE(first["freeBytes"].is_number_unsigned());
  EXPECT_TRUE(std::get<LoopEvent::Page>(events[1].value).event["freeBytes"].is_null());
}

TEST_F(DispatchTest, ChooseFolderAppendsTheProductNameUnlessChosen) {
  struct Case {
    std::optional<std::filesystem::path> chosen;
    std::optional<std::string> dir;
  };
  const Case cases[] = {{"/srv/MAROVANE", "/srv/MAROVANE"},
                        {"/media/Data", "/media/Data/Marovane"},
                        {"/srv/marovane2", "/srv/marovane2/Marovane"},
                        {std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    std::optional<std::filesystem::path> started_at;
    on_choose_folder(
        [&](std::string_view title, const std::optional<std::filesystem::path>& start) {
          EXPECT_EQ(title, "Marovane");
          started_at = start;
          return c.chosen;
        },
        proxy, "/tmp/Marovane");
    EXPECT_EQ(started_at, std::filesystem::path("/tmp"));
    const auto events = drain(*queue);
    ASSERT_EQ(events.size(), c.dir ? 1u : 0u);
    if (c.dir) {
      EXPECT_EQ(std::get<LoopEvent::Page>(events[0].value).event["dir"], *c.dir);
    }
  }
}

TEST_F(DispatchTest, ChooseFolderStartsAtTheChoosersDefaultWhenTheParentIsMissing) {
  on_choose_folder(
      [&](std::string_view, const std::optional<std::filesystem::path>& start) {
        EXPECT_FALSE(start);
        return std::nullopt;
      },
      proxy, "/no/such/parent/Marovane");
}

TEST_F(DispatchTest, CancelAndCloseSetTheFlagAndCloseEndsTheLoop) {
  CancelFlag flag;
  on_cancel(flag);
  EXPECT_TRUE(flag.is_set());
  flag.clear();
  on_close(flag, proxy);
  EXPECT_TRUE(flag.is_set());
  const auto events = drain(*queue);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<LoopEvent::Close>(events[0].value));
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
  for (auto& thread : threads) {
    thread.join();
  }
  std::vector<int> next(4, 0);
  for (const LoopEvent& event : drain(*queue)) {
    const Json& e = std::get<LoopEvent::Page>(event.value).event;
    EXPECT_EQ(e["i"].get<int>(), next[e["t"].get<int>()]++);
  }
  EXPECT_EQ(next, std::vector<int>(4, 1000));
}

}  // namespace
}  // namespace marovane
