/*
 * Builds the page's answer to a preflight: on success the releases in the order given, on failure
 * the reason and status derived from the server error.
 */
#include "app/preflight_event.hpp"

namespace marovane {

Json preflight_success_event(const std::vector<ReleaseInfo>& releases) {
  // Starting from an array makes an empty list [] and not null.
  Json list = Json::array();
  for (const ReleaseInfo& release : releases) {
    list.push_back(release.to_json());
  }
  return Json{{"type", "preflight"}, {"ok", true}, {"releases", std::move(list)}};
}

Json preflight_failure_event(const ServerError& error) {
  return Json{{"type", "preflight"},
              {"ok", false},
              {"reason", preflight_reason(error)},
              {"status", preflight_status(error)}};
}

}  // namespace marovane
