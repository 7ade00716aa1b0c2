// The loop's routing of page messages: each message reaches its own handler,
// and what does not decode reaches none.
#include "app/main_loop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/page_protocol.hpp"
#include "install/run_install.hpp"
#include "unit/app/app_context_fixture.hpp"

namespace marovane {
namespace {

using MainLoopTest = AppContextTest;

TEST_F(MainLoopTest, RoutesEachTypeToItsHandlerAndDropsWhatDoesNotDecode) {
  std::vector<std::string> chooser_asked_for;
  shell.choose = [&](std::string_view, const std::optional<std::filesystem::path>& start) {
    chooser_asked_for.push_back(start ? start->string() : "");
    return std::optional<std::filesystem::path>();
  };
  for (const char* text : {"nonsense", R"({"type":"Cancel"})", R"({"type":"unknown"})", "[]"}) {
    dispatch_message(context, text);
  }
  EXPECT_TRUE(drain(*queue).empty());
  EXPECT_FALSE(context.cancel.is_set());

  dispatch_message(context, R"({"type":"diskSpace","dir":"/x"})");
  dispatch_message(context, R"({"type":"chooseFolder","dir":"/tmp/Marovane"})");
  dispatch_message(context, R"({"type":"cancel"})");
  auto events = page_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["type"], "folder");
  EXPECT_EQ(events[0]["dir"], "/x");
  EXPECT_EQ(chooser_asked_for, std::vector<std::string>{"/tmp"});
  EXPECT_TRUE(context.cancel.is_set());

  // The install handler clears the flag and starts a worker, whose install
  // stops at once on a folder that is not absolute.
  dispatch_message(context, R"({"type":"install","dir":"relative/y"})");
  EXPECT_FALSE(context.cancel.is_set());
  std::optional<LoopEvent> outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(outcome = queue->take()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(outcome) << "the install worker sent nothing";
  EXPECT_EQ(std::get<LoopEvent::Page>(outcome->value).event,
            failed_event(FailureReason::Install, NOT_AN_ABSOLUTE_PATH));
  {
    const std::lock_guard lock(context.state.mutex);  // the worker has let go of the state
    EXPECT_FALSE(context.state.busy);
  }

  // Launch with nothing installed, and close, both end the loop.
  dispatch_message(context, R"({"type":"launch"})");
  dispatch_message(context, R"({"type":"close"})");
  const auto ends = drain(*queue);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<LoopEvent::Close>(ends[0].value));
  EXPECT_TRUE(std::holds_alternative<LoopEvent::Close>(ends[1].value));
}

}  // namespace
}  // namespace marovane
