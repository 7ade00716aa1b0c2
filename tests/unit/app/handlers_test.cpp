/*
 * Hands single page messages straight to handle() and judges each by what it leaves behind: events
 * in the loop queue, the cancel flag, the busy state and the calls made to the folder chooser. The
 * fixture supplies the context, shell and queue these tests share. Reading the queue also empties
 * it, so a test can handle several messages in turn and count events afresh each time.
 */
#include "app/handlers.hpp"

#include <gtest/gtest.h>

#include "unit/app/app_context_fixture.hpp"

namespace marovane {
namespace {

using HandlersTest = AppContextTest;

TEST_F(HandlersTest, DiskSpaceAnswersThroughTheQueue) {
  handle(context, PageMessage::DiskSpace{"/tmp/Missing/Deeper"});
  handle(context, PageMessage::DiskSpace{""});
  const auto events = page_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["dir"], "/tmp/Missing/Deeper");
  EXPECT_TRUE(events[0]["freeBytes"].is_number_unsigned());
  // An empty folder name still gets an answer, with null for the space, while a path that need not
  // exist gets a number.
  EXPECT_TRUE(events[1]["freeBytes"].is_null());
}

TEST_F(HandlersTest, ChooseFolderAppendsTheProductNameUnlessChosen) {
  struct Case {
    std::optional<std::filesystem::path> chosen;
    std::optional<std::string> dir;
  };
  // The last folder name is compared without regard to case, so "/srv/MAROVANE" stays as chosen,
  // but as a whole, so "/srv/marovane2" gains "/Marovane". A chooser that returns nothing produces
  // no event.
  const Case cases[] = {{"/srv/MAROVANE", "/srv/MAROVANE"},
                        {"/media/Data", "/media/Data/Marovane"},
                        {"/srv/marovane2", "/srv/marovane2/Marovane"},
                        {std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    std::optional<std::filesystem::path> started_at;
    shell.choose = [&](std::string_view title, const std::optional<std::filesystem::path>& start) {
      EXPECT_EQ(title, "Marovane");
      started_at = start;
      return c.chosen;
    };
    handle(context, PageMessage::ChooseFolder{"/tmp/Marovane"});
    EXPECT_EQ(started_at, std::filesystem::path("/tmp"));
    const auto events = page_events();
    ASSERT_EQ(events.size(), c.dir ? 1u : 0u);
    if (c.dir) {
      EXPECT_EQ(events[0]["dir"], *c.dir);
    }
  }
}

TEST_F(HandlersTest, ChooseFolderStartsAtTheChoosersDefaultWhenTheParentIsMissing) {
  // Without this flag the expectation inside the lambda would pass unnoticed if the chooser were
  // not called.
  bool asked = false;
  shell.choose = [&](std::string_view, const std::optional<std::filesystem::path>& start) {
    asked = true;
    EXPECT_FALSE(start);
    return std::optional<std::filesystem::path>();
  };
  handle(context, PageMessage::ChooseFolder{"/no/such/parent/Marovane"});
  EXPECT_TRUE(asked);
}

TEST_F(HandlersTest, CancelAndCloseSetTheFlagAndCloseEndsTheLoop) {
  handle(context, PageMessage::Cancel{});
  EXPECT_TRUE(context.cancel.is_set());
  // Cleared so that the next check proves Close sets the flag itself.
  context.cancel.clear();
  handle(context, PageMessage::Close{});
  EXPECT_TRUE(context.cancel.is_set());
  const auto events = drain(*queue);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<LoopEvent::Close>(events[0].value));
}

TEST_F(HandlersTest, APreflightAlreadyAnsweredIsNotAskedAgain) {
  context.replay.note(Json{{"type", "preflight"}, {"ok", true}, {"releases", Json::array()}});
  handle(context, PageMessage::Preflight{});
  const std::lock_guard lock(context.state.mutex);
  EXPECT_FALSE(context.state.busy) << "no preflight worker was started";
}

TEST_F(HandlersTest, InstallWhileBusyIsDroppedAndKeepsTheCancelFlag) {
  context.state.busy = true;
  // An accepted install clears this flag, so finding it still set shows that the request was
  // dropped before it had any effect.
  context.cancel.set();
  handle(context, PageMessage::Install{InstallRequest{.dir = "relative", .options = {}}});
  EXPECT_TRUE(context.cancel.is_set());
  EXPECT_TRUE(drain(*queue).empty());
}

}  // namespace
}  // namespace marovane
