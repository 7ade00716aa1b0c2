// The server clock's time stamps.
#include "server/iso8601.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace marovane {
namespace {

TEST(Iso8601, parses_the_extended_form_with_offsets_and_refuses_the_rest) {
  const std::int64_t base = 1'767'225'600;  // 2026-01-01T00:00:00Z
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  const std::vector<Case> cases = {
      {"2026-01-01T00:00:00+00:00", base},
      {"2026-01-01T00:00:00.999+00:00", base},
      {"2026-01-01T00:00:00,5+00:00", base},
      {"2026-01-01T02:00:00+02:00", base},
      {"2025-12-31T19:30:00-04:30", base},
      {"2026-01-01T05:00:00+05", base},
      {"1970-01-01T00:00:00+00:00", 0},
      {"2024-02-29T12:00:00+00:00", 1'709'208'000},
      {"2025-02-29T12:00:00+00:00", std::nullopt},
      {"2026-01-01T24:00:00+00:00", std::nullopt},
      {"2026-01-01T23:59:60+00:00", std::nullopt},
      {"2026-13-01T00:00:00+00:00", std::nullopt},
      {"2026-01-01T00:00:00z", std::nullopt},
      {"2026-01-01 00:00:00+00:00", std::nullopt},
      {"2026-01-01T00:00:00", std::nullopt},
      {"2026-01-01T00:00+00:00", std::nullopt},
      {"2026-01-01T00:00:00.+00:00", std::nullopt},
      {"2026-01-01T00:00:00+00:00 ", std::nullopt},
      {"20260101T000000+0000", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_iso8601_seconds(c.text), c.seconds) << c.text;
  }
}

}  // namespace
}  // namespace marovane
