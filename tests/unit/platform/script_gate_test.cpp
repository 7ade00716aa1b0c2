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

TEST(ScriptGate, OnlyTheFirstLoadOpensIt) {
  ScriptGate gate;
  std::vector<std::string> first;
  std::vector<std::string> second;
  gate.open([&](const std::string& script) { first.push_back(script); });
  // A later load (a refused navigation's failure, a reload) changes nothing.
  gate.open([&](const std::string& script) { second.push_back(script); });
  gate.evaluate("event");
  EXPECT_EQ(first, (std::vector<std::string>{"event"}));
  EXPECT_TRUE(second.empty());
}

}  // namespace
}  // namespace marovane::platform
