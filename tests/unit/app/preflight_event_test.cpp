// The preflight event in both forms.
#include "app/preflight_event.hpp"

#include <gtest/gtest.h>

namespace marovane {
namespace {

// The page gets only a reason word and a status, so the text given to untrusted() appears nowhere
// in the output.
TEST(PreflightEvents, both_forms) {
  EXPECT_EQ(write_json(preflight_success_event({})),
            R"({"ok":true,"releases":[],"type":"preflight"})");
  EXPECT_EQ(write_json(preflight_failure_event(server_error_for_status(503))),
            R"({"ok":false,"reason":"server","status":503,"type":"preflight"})");
  // This failure carries no HTTP status, so status is written as null rather than left out.
  EXPECT_EQ(write_json(preflight_failure_event(untrusted("malformed server_time"))),
            R"({"ok":false,"reason":"server","status":null,"type":"preflight"})");
  // A 409 is told apart from a 503: its reason is "unavailable" and its number is not passed on.
  EXPECT_EQ(write_json(preflight_failure_event(server_error_for_status(409))),
            R"({"ok":false,"reason":"unavailable","status":null,"type":"preflight"})");
}

}  // namespace
}  // namespace marovane
