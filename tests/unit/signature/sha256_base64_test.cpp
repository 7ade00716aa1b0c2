#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/hex.hpp"
#include "signature/base64.hpp"
#include "signature/sha256.hpp"

namespace marovane {
namespace {

TEST(Sha256, MatchesTheStandardVectorsOneShotAndStreamed) {
  EXPECT_EQ(hex_lower(sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex_lower(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string million(1000000, 'a');
  Sha256 streamed;
  for (std::size_t i = 0; i < million.size(); i += 4093) {
    streamed.update(std::string_view(million).substr(i, 4093));
  }
  EXPECT_EQ(hex_lower(streamed.finish()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // finish() starts over.
  streamed.update("abc");
  EXPECT_EQ(streamed.finish(), sha256("abc"));
}

TEST(Base64, DecodesOnlyStrictPaddedText) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", "\xFB\xFF\xBF"},
      {"AA==", std::string(1, '\0')},
      {"Zg", std::nullopt},           // padding left out
      {"Zg=", std::nullopt},          // length not a multiple of four
      {"Zm9v=", std::nullopt},        // padding a full group does not need
      {"Z===", std::nullopt},         // three "="
      {"====", std::nullopt},         // nothing but padding
      {"Zg==Zm9v", std::nullopt},     // padding in the middle
      {"Zm=v", std::nullopt},         // "=" inside a group
      {"Zh==", std::nullopt},         // pad bits set before "=="
      {"Zm9=", std::nullopt},         // pad bits set before "="
      {"Zm9v\n", std::nullopt},       // line break
      {"Zm 9v", std::nullopt},        // white space
      {"-_-_", std::nullopt},         // base64url alphabet
      {"Zm9\xC3\xA9", std::nullopt},  // not ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_base64_strict(c.text), c.bytes) << c.text;
  }
}

}  // namespace
}  // namespace marovane
