// ServerError's classification, text form and preflight reason.
#include "server/server_error.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace marovane
