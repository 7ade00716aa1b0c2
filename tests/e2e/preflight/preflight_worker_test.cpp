// The preflight handler and worker against the development release server:
// the one event each accepted message gets, in both forms, and the busy rule.
#include <chrono>
#include <thread>

#include "app/handlers.hpp"
#include "server_fixture.hpp"

namespace marovane::e2e {
namespace {

using namespace std::chrono_literals;

class PreflightWorker : public ServerSuite {
 protected:
  // Lives until the process ends, as the installer's does: workers are never joined.
  static InstallerState& state() {
    static auto* state = new InstallerState;
    return *state;
  }

  // The next page event, or null when none arrives in time.
  Json next_event(std::chrono::milliseconds timeout = 30s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (auto event = queue_->take()) {
        return std::get<LoopEvent::Page>(event->value).event;
      }
      std::this_thread::sleep_for(10ms);
    }
    return nullptr;
  }

  Json preflight(const Json& faults, std::shared_ptr<const ServerClient> client = nullptr) {
    EXPECT_TRUE(server_->set_faults(faults));
    on_preflight(state(), proxy_, client ? client : fresh_client(), *verifier_);
    return next_event();
  }

  // A new client per case: a kept connection would skip the handshake faults.
  static std::shared_ptr<const ServerClient> fresh_client() {
    return ServerClient::create(server_->base_url(), (*client_)->http().tls().pins());
  }

  std::shared_ptr<LoopQueue> queue_ = std::make_shared<LoopQueue>();
  LoopProxy proxy_{queue_};
};

TEST_F(PreflightWorker, failures_give_the_reason_and_status) {
  struct Case {
    Json faults;
    const char* event;
  };
  const std::vector<Case> cases = {
      {{{"preflight", {{"status", 404}}}},
       R"({"ok":false,"reason":"unavailable","status":null,"type":"preflight"})"},
      {{{"preflight", {{"status", 409}}}},
       R"({"ok":false,"reason":"unavailable","status":null,"type":"preflight"})"},
      {{{"preflight", {{"status", 429}}}},
       R"({"ok":false,"reason":"rate_limited","status":null,"type":"preflight"})"},
      {{{"preflight", {{"status", 503}}}},
       R"({"ok":false,"reason":"server","status":503,"type":"preflight"})"},
      // The server's clock reads whole seconds: 302 stays past 300 even when a
      // second turns between its reading and ours (301 and 300 exactly: unit tests).
      {{{"preflight", {{"clock_skew", 302}}}},
       R"({"ok":false,"reason":"server","status":null,"type":"preflight"})"},
      {{{"preflight", {{"sign_with_other_key", true}}}},
       R"({"ok":false,"reason":"server","status":null,"type":"preflight"})"},
      {{{"preflight", {{"wrong_nonce", true}}}},
       R"({"ok":false,"reason":"server","status":null,"type":"preflight"})"},
      {{{"certificate", "unpinned"}},
       R"({"ok":false,"reason":"network","status":null,"type":"preflight"})"},
      {{{"tls", "1.1-only"}},
       R"({"ok":false,"reason":"network","status":null,"type":"preflight"})"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(server_->reset());
    EXPECT_EQ(write_json(preflight(c.faults)), c.event) << c.faults.dump();
    // A failed preflight fetches no list.
    const auto listed = server_->requests_to("/api/v1/updates/downloads");
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty()) << c.faults.dump();
  }
  std::lock_guard lock(state().mutex);
  EXPECT_FALSE(state().busy);
}

TEST_F(PreflightWorker, success_lists_the_offered_releases) {
  const Json document = Json::parse(R"({
    "version":"3.0","artifacts":{"macos_arm64":{"published_at":"2026-01-02T00:00:00Z"}},
    "previous":[{"version":"3.0","artifacts":{"macos_arm64":{}}},
                {"version":"2.10.0","published_at":1767225600,"artifacts":{"macos_arm64":{}}},
                {"version":"2.9","artifacts":{"windows_x64":{}}},
                {"version":"2.10.0","published_at":"dup","artifacts":{"macos_arm64":{}}}]})");
  struct Case {
    Json faults;
    const char* releases;
  };
  const std::vector<Case> cases = {
      {{{"downloads", {{"document", document}}}},
       R"([{"newest":true,"published_at":"2026-01-02T00:00:00Z","version":"3.0"},
           {"newest":false,"published_at":null,"version":"2.10.0"}])"},
      {{{"downloads", {{"status", 500}}}}, "[]"},
      {{{"downloads", {{"body", "<html>maintenance</html>"}}}}, "[]"},
      {{{"downloads", {{"document", {{"version", "3.0"}}}}}}, "[]"},
  };
  for (const Case& c : cases) {
    const Json event = preflight(c.faults);
    EXPECT_EQ(event["ok"], true) << c.faults.dump() << event.dump();
    EXPECT_EQ(event["releases"], Json::parse(c.releases)) << c.faults.dump();
  }
  // The server's own listing of its packages folder.
  const Json event = preflight(Json::object());
  ASSERT_EQ(event["releases"].size(), 2u) << event.dump();
  EXPECT_EQ(event["releases"][0]["version"], "1.6.0");
  EXPECT_EQ(event["releases"][0]["newest"], true);
  EXPECT_EQ(event["releases"][1]["version"], "1.5.12");
}

TEST_F(PreflightWorker, a_second_preflight_while_one_runs_is_dropped) {
  // The server records a request as it arrives: a second one sent while the
  // first is held back is counted below, however late its event would come.
  ASSERT_TRUE(server_->set_faults({{"preflight", {{"delay_ms", 400}}}}));
  const auto client = fresh_client();
  on_preflight(state(), proxy_, client, *verifier_);
  on_preflight(state(), proxy_, client, *verifier_);
  EXPECT_EQ(next_event()["ok"], true);
  EXPECT_EQ(next_event(800ms), nullptr);
  const auto preflights = server_->requests_to("/api/v1/installer/preflight");
  ASSERT_TRUE(preflights);
  EXPECT_EQ(preflights->size(), 1u);
  // Once the event is out, the next message is accepted again.
  on_preflight(state(), proxy_, client, *verifier_);
  EXPECT_EQ(next_event()["ok"], true);
}

TEST_F(PreflightWorker, a_trickling_answer_ends_within_the_deadline) {
  // Never silent for the stall limit, so only the deadline for the whole body
  // ends it. The client's limits are shortened in the test; the installer's
  // are 30 and 60 seconds.
  ASSERT_TRUE(server_->set_faults({{"preflight", {{"trickle_ms", 300}}}}));
  const auto client = ServerClient::create(
      server_->base_url(), (*client_)->http().tls().pins(),
      HttpTimeouts{.connect = 10s, .response_head = 1s, .answer_body = 2s, .download_stall = 60s});
  const auto start = std::chrono::steady_clock::now();
  on_preflight(state(), proxy_, client, *verifier_);
  EXPECT_EQ(write_json(next_event()),
            R"({"ok":false,"reason":"network","status":null,"type":"preflight"})");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(next_event(500ms), nullptr) << "one event";
  {
    const std::lock_guard lock(state().mutex);
    EXPECT_FALSE(state().busy);
  }
}

}  // namespace
}  // namespace marovane::e2e
