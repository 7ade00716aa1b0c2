#include "app/handlers.hpp"

#include <gtest/gtest.h>

#include "bridge/page_event.hpp"
#include "test_support/loop_queue_fixture.hpp"

namespace marovane {
namespace {

using HandlersTest = LoopQueueTest;

TEST_F(HandlersTest, DiskSpaceAnswersThroughTheQueue) {
  on_disk_space(proxy, "/tmp/Missing/Deeper");
  on_disk_space(proxy, "");
  const auto events = drain(*queue);
  ASSERT_EQ(events.size(), 2u);
  const Json& first = std::get<LoopEvent::Page>(events[0].value).event;
  EXPECT_EQ(first["dir"], "/tmp/Missing/Deeper");
  EXPECT_TRUE(first["freeBytes"].is_number_unsigned());
  EXPECT_TRUE(std::get<LoopEvent::Page>(events[1].value).event["freeBytes"].is_null());
}

TEST_F(HandlersTest, ChooseFolderAppendsTheProductNameUnlessChosen) {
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

TEST_F(HandlersTest, ChooseFolderStartsAtTheChoosersDefaultWhenTheParentIsMissing) {
  on_choose_folder(
      [&](std::string_view, const std::optional<std::filesystem::path>& start) {
        EXPECT_FALSE(start);
        return std::nullopt;
      },
      proxy, "/no/such/parent/Marovane");
}

TEST_F(HandlersTest, CancelAndCloseSetTheFlagAndCloseEndsTheLoop) {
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

}  // namespace
}  // namespace marovane
