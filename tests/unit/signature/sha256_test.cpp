/*
 * Checks the SHA-256 code against published digests, in one call and in pieces, and that a
 * finished object can be used again.
 */
#include "signature/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/hex.hpp"

namespace marovane {
namespace {

TEST(Sha256, MatchesTheStandardVectorsOneShotAndStreamed) {
  EXPECT_EQ(hex_lower(sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex_lower(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string million(1000000, 'a');
  Sha256 streamed;
  // 4093 is no multiple of the 64-byte block, so pieces straddle block borders; substr shortens
  // the last one to 1308 bytes.
  for (std::size_t i = 0; i < million.size(); i += 4093) {
    streamed.update(std::string_view(million).substr(i, 4093));
  }
  EXPECT_EQ(hex_lower(streamed.finish()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // finish() starts over.
  streamed.update("abc");
  EXPECT_EQ(streamed.finish(), sha256("abc"));
}

}  // namespace
}  // namespace marovane
