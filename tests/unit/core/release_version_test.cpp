/*
 * Checks the shape of a version: two to four groups of one to five digits, joined by single dots,
 * with nothing around them.
 */
#include "core/release_version.hpp"

#include <gtest/gtest.h>

namespace marovane {
namespace {

TEST(ReleaseVersion, AcceptsTwoToFourGroupsOfUpToFiveDigits) {
  struct Case {
    const char* text;
    bool expected;
  };
  // Leading zeros are allowed. The last case starts with a full-width digit, which does not count
  // as one.
  for (const Case& c :
       {Case{"1.5", true}, Case{"1.5.13", true}, Case{"01.0.0.99999", true}, Case{"1", false},
        Case{"1.2.3.4.5", false}, Case{"1..2", false}, Case{".1.2", false}, Case{"1.2.", false},
        Case{"123456.1", false}, Case{"1.2a", false}, Case{"", false}, Case{"1.2 ", false},
        Case{"１.2", false}}) {
    EXPECT_EQ(is_release_version(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace marovane
