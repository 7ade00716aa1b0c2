// The nonce and clock checks on an answer, the nonce, and the release
// server's address.
#include "server/server_client.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace marovane {
namespace {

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
