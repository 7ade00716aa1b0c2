/*
 * Checks that equality covers content and length, wherever the strings differ.
 */
#include "core/constant_time.hpp"

#include <gtest/gtest.h>

namespace marovane {
namespace {

TEST(ConstantTimeEq, ComparesWholeStrings) {
  EXPECT_TRUE(constant_time_eq("abc", "abc"));
  EXPECT_TRUE(constant_time_eq("", ""));
  EXPECT_FALSE(constant_time_eq("abc", "abd"));
  EXPECT_FALSE(constant_time_eq("xbc", "abc"));
  EXPECT_FALSE(constant_time_eq("abc", "abcd"));
  // The explicit length keeps the zero byte, which a C string comparison would miss.
  EXPECT_FALSE(constant_time_eq(std::string_view("a\0", 2), "a"));
}

}  // namespace
}  // namespace marovane
