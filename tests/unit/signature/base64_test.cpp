#include "signature/base64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace marovane {
namespace {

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
