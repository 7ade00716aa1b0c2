// The preflight end to end: the headless host, started as the installer is,
// against the development release server; page messages in, page events out.
#include "headless_host.hpp"
#include "server_fixture.hpp"

namespace marovane::e2e {
namespace {

using namespace std::chrono_literals;

class HeadlessPreflight : public ServerSuite {
 protected:
  // Starts a host, sends one preflight and gives its event.
  Json preflight_event(const Json& faults) {
    EXPECT_TRUE(server_->set_faults(faults));
    auto host = HeadlessHost::start(*server_);
    EXPECT_TRUE(host) << host.error();
    if (!host) return nullptr;
    EXPECT_TRUE((*host)->send(R"({"type":"preflight"})"));
    auto event = (*host)->read_event("preflight");
    EXPECT_TRUE(event) << (*host)->reproduce_command();
    return event ? *event : Json(nullptr);
  }
};

TEST_F(HeadlessPreflight, events_for_success_and_each_failure) {
  const Json document = Json::parse(R"({
    "version":"3.0","artifacts":{"macos_arm64":{"published_at":"2026-01-02T00:00:00Z"}},
    "previous":[{"version":"2.9","published_at":null,"artifacts":{"macos_arm64":{}}},
                {"version":"2.8","artifacts":{"windows_x64":{}}}]})");
  struct Case {
    Json faults;
    const char* event;
  };
  const std::vector<Case> cases = {
      {{{"downloads", {{"document", document}}}},
       R"({"ok":true,"releases":[{"newest":true,"published_at":"2026-01-02T00:00:00Z","version":"3.0"},)"
       R"({"newest":false,"published_at":null,"version":"2.9"}],"type":"preflight"})"},
      {{{"downloads", {{"body", "<html>maintenance</html>"}}}},
       R"({"ok":true,"releases":[],"type":"preflight"})"},
      {{{"preflight", {{"status", 409}}}},
       R"({"ok":false,"reason":"unavailable","status":null,"type":"preflight"})"},
      {{{"preflight", {{"status", 503}}}},
       R"({"ok":false,"reason":"server","status":503,"type":"preflight"})"},
      {{{"preflight", {{"clock_skew", -301}}}},
       R"({"ok":false,"reason":"server","status":null,"type":"preflight"})"},
      {{{"certificate", "unpinned"}},
       R"({"ok":false,"reason":"network","status":null,"type":"preflight"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write_json(preflight_event(c.faults)), c.event) << c.faults.dump();
  }
}

TEST_F(HeadlessPreflight, a_second_preflight_while_one_runs_gets_no_event) {
  // The server records a request as it arrives: a second one sent while the
  // first is held back is counted below, however late its event would come.
  ASSERT_TRUE(server_->set_faults({{"preflight", {{"delay_ms", 600}}}}));
  auto host = HeadlessHost::start(*server_);
  ASSERT_TRUE(host) << host.error();
  ASSERT_TRUE((*host)->send(R"({"type":"preflight"})"));
  ASSERT_TRUE((*host)->send(R"({"type":"preflight"})"));
  const auto event = (*host)->read_event("preflight");
  ASSERT_TRUE(event) << (*host)->reproduce_command();
  EXPECT_EQ((*event)["ok"], true);
  EXPECT_FALSE((*host)->read_event("preflight", 1200ms)) << (*host)->reproduce_command();
  const auto preflights = server_->requests_to("/api/v1/installer/preflight");
  ASSERT_TRUE(preflights);
  EXPECT_EQ(preflights->size(), 1u);
}

}  // namespace
}  // namespace marovane::e2e
