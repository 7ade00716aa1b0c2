/*
 * Checks lowercase hex output, with leading zeros kept.
 */
#include "core/hex.hpp"

#include <gtest/gtest.h>

namespace marovane {
namespace {

TEST(Hex, WritesTwoLowercaseDigitsPerByte) {
  // The length is given because the first byte is zero.
  EXPECT_EQ(hex_lower(std::string_view("\x00\x0f\xa0\xff", 4)), "000fa0ff");
  EXPECT_EQ(hex_lower(std::string_view()), "");
}

}  // namespace
}  // namespace marovane
