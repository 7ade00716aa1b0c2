#include "platform/script_gate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marovane::platform {
namespace {

TEST(ScriptGate, HoldsScriptsUntilTheFirstLoadThenKeepsTheirOrder) {
  ScriptGate gate;
  std::vector<std::string> evaluated;
  gate.evaluate("one");
  gate.evaluate("two");
  EXPECT_TRUE(evaluated.empty());
  EXPECT_FALSE(gate.is_open());

  gate.open([&](const std::string& script) { evaluated.push_back(script); });
  EXPECT_EQ(evaluated, (std::vector<std::string>{"one", "two"}));
  gate.evaluate("three");  // straight through once open
  EXPECT_EQ(evaluated, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(ScriptGate, AnotherLoadWhileOpenChangesNothing) {
  ScriptGate gate;
  std::vector<std::string> first;
  std::vector<std::string> second;
  gate.open([&](const std::string& script) { first.push_back(script); });
  // A later load (a refused navigation's failure) changes nothing.
  gate.open([&](const std::string& script) { second.push_back(script); });
  gate.evaluate("event");
  EXPECT_EQ(first, (std::vector<std::string>{"event"}));
  EXPECT_TRUE(second.empty());
}

TEST(ScriptGate, ClosedWhileThePageLoadsAgainThenOpensForTheNewPage) {
  ScriptGate gate;
  std::vector<std::string> old_page;
  std::vector<std::string> new_page;
  gate.open([&](const std::string& script) { old_page.push_back(script); });
  gate.evaluate("before the end");
  gate.close();
  EXPECT_FALSE(gate.is_open());
  gate.evaluate("while loading");  // the old page is gone: kept, not lost
  gate.evaluate("also while loading");
  EXPECT_EQ(old_page, (std::vector<std::string>{"before the end"}));

  gate.drop_held();
  gate.open([&](const std::string& script) { new_page.push_back(script); });
  gate.evaluate("after");
  EXPECT_EQ(new_page, (std::vector<std::string>{"after"}));

  // Without dropping, the kept scripts reach the new page in order.
  gate.close();
  gate.evaluate("kept");
  gate.open([&](const std::string& script) { new_page.push_back(script); });
  EXPECT_EQ(new_page, (std::vector<std::string>{"after", "kept"}));
}

}  // namespace
}  // namespace marovane::platform
