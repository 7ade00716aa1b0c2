// ServerClient::request_package against the development release server: the
// HTTP, TLS, nonce, clock and signature refusals with their exact ServerError
// texts, and a few of the package members' checks (each of them is in
// tests/unit/server/package_answer_test.cpp).
#include "server_fixture.hpp"

namespace marovane::e2e {
namespace {

// Calls request_package directly and compares either the package it returns or the text of its
// error. The first test also reads the server's record of the requests, to see what the client
// really sent. The second runs a table: each case sets its faults, builds a new client and makes
// one request with the suite's shared verifier. The faults of one case replace those of the case
// before, so the cases do not build on each other.
class PackageRequest : public ServerSuite {};

TEST_F(PackageRequest, the_newest_or_the_chosen_package) {
  // No chosen version asks for the newest; the fixture's two packages are 1.5.12 and 1.6.0.
  const auto newest = (*client_)->request_package(**verifier_, std::nullopt);
  ASSERT_TRUE(newest) << to_text(newest.error());
  EXPECT_EQ(newest->version, "1.6.0");
  EXPECT_EQ(newest->filename, "marovane-1.6.0.dmg");
  // The fixture writes this package as 2000 bytes of one letter.
  EXPECT_EQ(newest->size_bytes, 2000u);
  // A SHA-256 digest is 32 bytes, so 64 hex digits.
  EXPECT_EQ(newest->sha256.size(), 64u);
  EXPECT_EQ(newest->download_url,
            server_->base_url() + "/api/v1/installer/download/marovane-1.6.0.dmg");

  const auto chosen = (*client_)->request_package(**verifier_, "1.5.12");
  ASSERT_TRUE(chosen) << to_text(chosen.error());
  EXPECT_EQ(chosen->version, "1.5.12");

  const auto requests = server_->requests_to("/api/v1/installer/authorize");
  ASSERT_TRUE(requests);
  ASSERT_EQ(requests->size(), 2u);
  // The server records the body as the text it received, so it has to be parsed a second time.
  const Json first = Json::parse((*requests)[0]["body"].get<std::string>());
  const Json second = Json::parse((*requests)[1]["body"].get<std::string>());
  // Without a choice the member is left out altogether, not sent as null.
  EXPECT_FALSE(first.contains("version"));
  EXPECT_EQ(second["version"], "1.5.12");
  EXPECT_EQ(first["installer_version"], "1.5.13");
  EXPECT_EQ(first["platform"], "macos_arm64");
  // A nonce used twice would let an earlier answer pass for the current one.
  EXPECT_NE(first["nonce"], second["nonce"]);
}

TEST_F(PackageRequest, every_refusal_has_its_exact_text) {
  struct Case {
    Json faults;
    // Empty asks for the newest package.
    std::optional<std::string> chosen;
    std::string expected;  // to_text of the error, or "ok"
  };
  // "set" changes members before signing, so the signature holds and a later check has to refuse
  // the answer; "tamper" changes them afterwards, so 2001 in place of 2000 already fails the
  // signature. A skew of 280 seconds lies inside the limit of 300. "1.6.0-beta" passes when
  // nothing was chosen, while "1.5.12-beta" is refused because it is not exactly the chosen
  // "1.5.12".
  const std::vector<Case> cases = {
      {{{"authorize", {{"status", 404}}}}, {}, "Unavailable"},
      {Json::object(), "9.9", "Unavailable"},
      {{{"authorize", {{"status", 409}}}}, {}, "Unavailable"},
      {{{"authorize", {{"status", 429}}}}, {}, "RateLimited"},
      {{{"authorize", {{"status", 503}}}}, {}, "Server(503)"},
      {{{"authorize", {{"status", 201}}}}, {}, "Server(201)"},
      {{{"certificate", "unpinned"}}, {}, "Network"},
      {{{"tls", "1.1-only"}}, {}, "Network"},
      {{{"authorize", {{"body", "<html>busy</html>"}}}},
       {},
       R"(Untrusted("the answer does not echo this request's nonce"))"},
      {{{"authorize", {{"wrong_nonce", true}}}},
       {},
       R"(Untrusted("the answer does not echo this request's nonce"))"},
      {{{"authorize", {{"set", {{"server_time", nullptr}}}}}},
       {},
       R"(Untrusted("the answer has no server_time"))"},
      {{{"authorize", {{"server_time", "2026-01-01 00:00:00Z"}}}},
       {},
       R"(Untrusted("malformed server_time"))"},
      // The server's clock reads whole seconds: 302 stays past 300 even when a
      // second turns between its reading and ours (301 and 300 exactly: unit tests).
      {{{"authorize", {{"clock_skew", 302}}}},
       {},
       R"(Untrusted("the server clock differs from this computer's by more than five minutes"))"},
      {{{"authorize", {{"clock_skew", -600}}}},
       {},
       R"(Untrusted("the server clock differs from this computer's by more than five minutes"))"},
      {{{"authorize", {{"clock_skew", 280}}}}, {}, "ok"},
      {{{"authorize", {{"sign_with_other_key", true}}}},
       {},
       R"(Untrusted("signature verification failed"))"},
      {{{"authorize", {{"salt_length", 32}}}}, {}, R"(Untrusted("signature verification failed"))"},
      {{{"authorize", {{"issuer_environment", "elsewhere"}}}},
       {},
       R"(Untrusted("the answer belongs to another issuer"))"},
      {{{"authorize", {{"set", {{"extra", 1.5}}}}}},
       {},
       R"(Untrusted("a signed answer carries a floating-point number"))"},
      {{{"authorize", {{"tamper", {{"size_bytes", 2001}}}}}},
       {},
       R"(Untrusted("signature verification failed"))"},
      {{{"authorize", {{"set", {{"schema", nullptr}}}}}},
       {},
       R"(Untrusted("the answer does not name a package for this platform"))"},
      {{{"authorize", {{"set", {{"size_bytes", "2000"}}}}}},
       {},
       R"(Untrusted("malformed package answer"))"},
      {{{"authorize", {{"set", {{"size_bytes", 0}}}}}},
       {},
       R"(Untrusted("the package answer failed its checks"))"},
      {{{"authorize", {{"set", {{"version", "1.6.0-beta"}}}}}}, {}, "ok"},
      {{{"authorize", {{"set", {{"version", "1.5.12-beta"}}}}}},
       "1.5.12",
       R"(Untrusted("the answer names another version than the one chosen"))"},
  };
  for (const Case& c : cases) {
    // Fatal, because a case run under the previous case's faults would report a misleading result.
    ASSERT_TRUE(server_->set_faults(c.faults)) << c.faults.dump();
    // A new client per case: a kept connection would skip the handshake faults.
    const auto client = ServerClient::create(server_->base_url(), (*client_)->http().tls().pins());
    const auto result = client->request_package(**verifier_, c.chosen);
    // Success is turned into "ok" so that both outcomes compare as text in one line.
    EXPECT_EQ(result ? std::string("ok") : to_text(result.error()), c.expected) << c.faults.dump();
  }
}

}  // namespace
}  // namespace marovane::e2e
