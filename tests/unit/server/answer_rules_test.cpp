// ServerError's classification and text form, the server clock's time stamps
// and the nonce and clock checks on an answer.
#include <gtest/gtest.h>

#include <set>

#include "server/iso8601.hpp"
#include "server/server_client.hpp"
#include "server/server_error.hpp"

namespace marovane {
namespace {

TEST(ServerError, classification_text_and_preflight_reason) {
  struct Case {
    ServerError error;
    const char* text;
    const char* reason;
    Json status;
  };
  const std::vector<Case> cases = {
      {server_error_for_status(404), "Unavailable", "unavailable", nullptr},
      {server_error_for_status(409), "Unavailable", "unavailable", nullptr},
      {server_error_for_status(429), "RateLimited", "rate_limited", nullptr},
      {server_error_for_status(430), "Server(430)", "server", 430},
      {server_error_for_status(204), "Server(204)", "server", 204},
      {server_error_for_status(302), "Server(302)", "server", 302},
      {server_error_for_status(503), "Server(503)", "server", 503},
      {network_error(), "Network", "network", nullptr},
      {untrusted("the server clock differs from this computer's by more than five minutes"),
       "Untrusted(\"the server clock differs from this computer's by more than five minutes\")",
       "server", nullptr},
      {untrusted(R"(say "hi" \ bye)"), R"(Untrusted("say \"hi\" \\ bye"))", "server", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_text(c.error), c.text);
    EXPECT_EQ(preflight_reason(c.error), c.reason) << c.text;
    EXPECT_EQ(preflight_status(c.error), c.status) << c.text;
  }
}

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

TEST(CheckNonceAndClock, checks_in_order_with_exact_reasons) {
  const std::string nonce(48, 'a');
  const std::int64_t now = 1'767'225'600;  // 2026-01-01T00:00:00Z
  const auto answer = [&](Json time) {
    return Json{{"nonce", nonce}, {"server_time", std::move(time)}};
  };
  const std::string echo = "the answer does not echo this request's nonce";
  const std::string clock =
      "the server clock differs from this computer's by more than five minutes";
  struct Case {
    Json answer;
    std::int64_t now;
    std::optional<std::string> reason;
  };
  const std::vector<Case> cases = {
      {answer("2026-01-01T00:00:00Z"), now, std::nullopt},
      {answer("2026-01-01T02:00:00.25+02:00"), now, std::nullopt},
      {answer("2026-01-01T00:00:00Z"), now + 300, std::nullopt},
      {answer("2026-01-01T00:00:00Z"), now - 300, std::nullopt},
      {answer("2026-01-01T00:00:00Z"), now + 301, clock},
      {answer("2026-01-01T00:00:00Z"), now - 301, clock},
      {answer("2026-01-01T00:10:00Z"), now, clock},
      {answer("2026-01-01T00:00:00z"), now, "malformed server_time"},
      {answer(1767225600), now, "the answer has no server_time"},
      {Json{{"nonce", nonce}}, now, "the answer has no server_time"},
      {Json{{"nonce", std::string(48, 'A')}, {"server_time", "2026-01-01T00:00:00Z"}}, now, echo},
      {Json{{"server_time", "2026-01-01T00:00:00Z"}}, now, echo},
      {Json{{"nonce", 1}, {"server_time", "bad"}}, now, echo},
      {Json("<html>"), now, echo},
      {Json(nullptr), now, echo},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_nonce_and_clock(c.answer, nonce, c.now), c.reason) << c.answer.dump();
  }
}

TEST(Nonce, fresh_48_lowercase_hex_each_time) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const auto nonce = new_nonce();
    ASSERT_TRUE(nonce);
    EXPECT_EQ(nonce->size(), 48u);
    EXPECT_EQ(nonce->find_first_not_of("0123456789abcdef"), std::string::npos) << *nonce;
    seen.insert(*nonce);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(ServerClientAddress, trailing_slashes_and_the_pinned_host) {
  EXPECT_EQ(ServerClient::create("https://Releases.Example.org:8443///", {})->base_url(),
            "https://Releases.Example.org:8443");
  EXPECT_EQ(pinned_host_name("https://Releases.Example.org:8443"), "releases.example.org");
  EXPECT_EQ(pinned_host_name("https://releases.example.org/x"), "releases.example.org");
  EXPECT_EQ(pinned_host_name("releases.example.org"), "");
  EXPECT_EQ(pinned_host_name("https://[::1]:8443"), "::1");
  const auto client = ServerClient::create("https://127.0.0.1:8443/", {});
  EXPECT_EQ(client->http().tls().host(), "127.0.0.1");
  EXPECT_EQ(client->platform(), "macos_arm64");
}

}  // namespace
}  // namespace marovane
