#include "signature/canonical_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/json_text.hpp"

namespace marovane {
namespace {

constexpr const char* FLOAT_FAILURE = "a signed answer carries a floating-point number";

Json parse(const std::string& text) {
  std::optional<Json> value = read_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Json());
}

// Wire text in, canonical bytes (or the failure text) out.
struct Case {
  const char* wire;
  const char* expected;  // canonical form, or the failure text when fails
  bool fails = false;
};

TEST(CanonicalJson, WritesTheCanonicalFormOfParsedValues) {
  const Case cases[] = {
      {"null", "null"},
      {" true ", "true"},
      {"false", "false"},
      {"0", "0"},
      {"-5", "-5"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"[ ]", "[]"},
      {"{ }", "{}"},
      {"[1, [2, {}], \"x\"]", "[1,[2,{}],\"x\"]"},
      // Names in UTF-8 byte order; a prefix first.
      {R"({"a":1,"B":2,"aa":3,"_":4})", R"({"B":2,"_":4,"a":1,"aa":3})"},
      // U+1F600 (F0 9F 98 80) after U+FF01 (EF BC 81), unlike UTF-16 order.
      {"{\"\xF0\x9F\x98\x80\":1,\"\xEF\xBC\x81\":2,\"z\":3}",
       R"({"z":3,"\uff01":2,"\ud83d\ude00":1})"},
      // Escape table.
      {R"("\t/\u007f")", R"("\t/\u007f")"},
      {R"("\"\\\b\f\n\r")", R"("\"\\\b\f\n\r")"},
      {R"("\u0000\u001f \u00e9~")", R"("\u0000\u001f \u00e9~")"},
      {R"("\/")", R"("/")"},
      {"\"\xC3\xA9\xF0\x9F\x98\x80\"", R"("\u00e9\ud83d\ude00")"},
      // The last of repeated names.
      {R"({"a":1,"a":2})", R"({"a":2})"},
      // Floating point anywhere fails the whole form.
      {"1.0", FLOAT_FAILURE, true},
      {"1e0", FLOAT_FAILURE, true},
      {"-0", FLOAT_FAILURE, true},
      {"18446744073709551616", FLOAT_FAILURE, true},
      {"-9223372036854775809", FLOAT_FAILURE, true},
      {R"({"a":[1,{"b":[0.5]}]})", FLOAT_FAILURE, true},
  };
  for (const Case& c : cases) {
    const Result<std::string> form = canonical_json(parse(c.wire));
    if (c.fails) {
      ASSERT_FALSE(form) << c.wire;
      EXPECT_EQ(form.error(), c.expected) << c.wire;
    } else {
      ASSERT_TRUE(form) << c.wire << ": " << form.error();
      EXPECT_EQ(*form, c.expected) << c.wire;
    }
  }
}

TEST(SignedForm, LeavesOutOnlyTheTopLevelEnvelope) {
  const Case cases[] = {
      {R"({"z":[true,null],"a":"é\"x","n":-5,"sig_version":1,"signature":"s","sig_alg":"x"})",
       R"({"a":"\u00e9\"x","n":-5,"z":[true,null]})"},
      {"{\n \"sig_alg\" : \"x\" ,\t\"n\":-5 , \"a\" :\"\xC3\xA9\\\"x\",\"z\":[ true , null ],"
       "\"signature\":\"s\", \"sig_version\":1}",
       R"({"a":"\u00e9\"x","n":-5,"z":[true,null]})"},
      {R"({"signature":"s","sig_alg":"a","sig_version":1})", "{}"},
      {R"({"issuer":{"signature":"kept","sig_alg":1},"x":{"sig_version":2}})",
       R"({"issuer":{"sig_alg":1,"signature":"kept"},"x":{"sig_version":2}})"},
      {R"({"Signature":1,"sig_alg ":2})", R"({"Signature":1,"sig_alg ":2})"},
      // Floating point in the removed members does not matter here.
      {R"({"a":1,"sig_version":1.0})", R"({"a":1})"},
      {R"({"a":1,"b":{"c":-0}})", FLOAT_FAILURE, true},
      {R"([1])", "the answer is not an object", true},
  };
  for (const Case& c : cases) {
    const Result<std::string> form = signed_form(parse(c.wire));
    if (c.fails) {
      ASSERT_FALSE(form) << c.wire;
      EXPECT_EQ(form.error(), c.expected) << c.wire;
    } else {
      ASSERT_TRUE(form) << c.wire << ": " << form.error();
      EXPECT_EQ(*form, c.expected) << c.wire;
    }
  }
}

TEST(CanonicalJson, HandlesValuesBuiltInCode) {
  // Signed non-negative integers can only come from code; they print plainly.
  EXPECT_EQ(*canonical_json(Json{{"n", 7}, {"z", 0}}), R"({"n":7,"z":0})");
  // Invalid UTF-8 is written as U+FFFD per bad byte rather than passed through.
  EXPECT_EQ(*canonical_json(Json(std::string("a\xFF\xC3"))), R"("a\ufffd\ufffd")");
  EXPECT_EQ(*canonical_json(Json(std::string("\xED\xA0\x80"))), R"("\ufffd\ufffd\ufffd")");
  EXPECT_EQ(canonical_json(Json::binary({1, 2})).error(),
            "a signed answer carries a value that is not JSON");
}

TEST(CanonicalJson, DeepValuesBuiltInCodeDoNotExhaustTheStack) {
  constexpr int DEPTH = 200000;
  Json deep = Json::array();
  for (int i = 0; i < DEPTH; ++i) {
    deep = Json::array({std::move(deep)});
  }
  const Result<std::string> form = canonical_json(deep);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->size(), 2u * (DEPTH + 1));
}

}  // namespace
}  // namespace marovane
