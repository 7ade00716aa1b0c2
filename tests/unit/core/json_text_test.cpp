/*
 * Checks reading and writing JSON text. The reader accepts exactly one value with whitespace
 * around it, and refuses a text that nests too deeply or holds more values than the caller allows.
 * The writer gives one fixed form, so other tests can compare its output as plain strings.
 */
#include "core/json_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace marovane {
namespace {

TEST(ReadJson, ClassifiesNumbersAndKeepsTheLastRepeatedMember) {
  // The way a number is written decides its kind. -0 becomes a float because an integer would lose
  // the sign, and 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds.
  auto value =
      read_json(R"({"u":1,"s":-1,"z":-0,"f":1.0,"e":1e0,"big":18446744073709551616,"a":1,"a":2} )");
  ASSERT_TRUE(value);
  EXPECT_TRUE((*value)["u"].is_number_unsigned());
  EXPECT_TRUE((*value)["s"].is_number_integer() && !(*value)["s"].is_number_unsigned());
  EXPECT_TRUE((*value)["z"].is_number_float());
  EXPECT_TRUE(std::signbit((*value)["z"].get<double>()));
  EXPECT_TRUE((*value)["f"].is_number_float());
  EXPECT_TRUE((*value)["e"].is_number_float());
  EXPECT_TRUE((*value)["big"].is_number_float());
  EXPECT_EQ((*value)["a"], 2);
}

TEST(ReadJson, RefusesWhatIsNotOneWholeValue) {
  for (const char* text : {"", "{", "{} x", "[1,]", "{\"a\":\"\xff\"}", "// c\n{}", "nul"}) {
    EXPECT_FALSE(read_json(text)) << text;
  }
  EXPECT_TRUE(read_json(" \n{}\t\r\n"));
}

TEST(ReadJson, RefusesNestingBeyondTheLimit) {
  // Exactly at the limit; the extra pair of brackets below goes one level beyond it.
  const std::string ok = std::string(MAX_JSON_DEPTH, '[') + std::string(MAX_JSON_DEPTH, ']');
  const std::string deep = "[" + ok + "]";
  EXPECT_TRUE(read_json(ok));
  EXPECT_FALSE(read_json(deep));
  EXPECT_FALSE(read_json(std::string(1'000'000, '[')));
}

TEST(ReadJson, CountsEveryValueAgainstTheLimit) {
  // The object, its array, and the array's three elements: five values.
  const std::string text = R"({"a":[1,{},"x"]})";
  EXPECT_TRUE(read_json(text, 5));
  EXPECT_FALSE(read_json(text, 4));
  // 200,001 numbers in one flat array, so the count is what refuses it and not the depth.
  std::string many = "[0";
  for (int i = 0; i < 200'000; ++i) many += ",0";
  EXPECT_FALSE(read_json(many + "]", 100'000));
}

// A text of empty objects, "[{},{},...]", of about `bytes` bytes.
std::string empty_objects(std::size_t bytes) {
  std::string text = "[{}";
  // The loop stops short of the requested size, and the closing bracket still fits within it.
  text.reserve(bytes + 3);
  while (text.size() + 3 < bytes) text += ",{}";
  return text + "]";
}

// The first case makes 89,999 objects, which with their array are 90,000 values, under the limit
// of 100,000. The second far exceeds the same limit and must be refused just as promptly.
TEST(ReadJson, ManyObjectsCostTimeInProportionToTheText) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    std::size_t bytes;
    std::size_t max_values;
    bool parses;
  };
  // 90,000 objects under the limit once took seconds; 10 MiB of them, hours.
  for (const Case& c : {Case{270'000, 100'000, true}, Case{10'485'760, 100'000, false}}) {
    const std::string text = empty_objects(c.bytes);
    const auto start = Clock::now();
    const auto value = read_json(text, c.max_values);
    const auto took = Clock::now() - start;
    EXPECT_EQ(value.has_value(), c.parses) << c.bytes;
    if (value) {
      // n objects take 2n braces, n - 1 commas and 2 brackets, 3n + 1 characters in all; solving
      // for n gives the expected count.
      EXPECT_EQ(value->size(), (text.size() - 1) / 3) << c.bytes;
    }
    EXPECT_LT(took, std::chrono::seconds(1)) << c.bytes << " bytes, limit " << c.max_values;
  }
}

TEST(WriteJson, IsCompactSortedAndEscapesOnlyWhatItMust) {
  Json event = {{"type", "progress"},
                {"pct", 100.0},
                {"downloaded", 5},
                {"b", -3},
                {"frac", 37.5},
                {"text", "a/\"\\\b\f\n\r\t\x01\x1f\x7f é"},
                {"inf", std::numeric_limits<double>::infinity()},
                {"nan", std::nan("")},
                {"B", nullptr},
                {"_", true}};
  // Names sort by byte value, so "B" comes before "_" and "_" before "b". Infinity and NaN are
  // written as null. The slash, 0x7f and é are not escaped.
  EXPECT_EQ(
      write_json(event),
      "{\"B\":null,\"_\":true,\"b\":-3,\"downloaded\":5,\"frac\":37.5,\"inf\":null,\"nan\":null,"
      "\"pct\":100.0,\"text\":\"a/\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f "
      "é\",\"type\":\"progress\"}");
  EXPECT_EQ(write_json(Json(0.1)), "0.1");
  EXPECT_EQ(write_json(Json(1e21)), "1e+21");
  // A byte that is not valid UTF-8 is written as U+FFFD, so the output is still valid JSON.
  EXPECT_EQ(write_json(Json(std::string("\xff"))), "\"\xef\xbf\xbd\"");
}

TEST(RepairUtf8, ReplacesInvalidSequences) {
  EXPECT_EQ(repair_utf8("ok é"), "ok é");
  // Only the bad byte is replaced; its neighbours stay.
  EXPECT_EQ(repair_utf8("a\xffz"), "a\xef\xbf\xbdz");
}

}  // namespace
}  // namespace marovane
