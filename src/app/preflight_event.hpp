// The page's preflight event, from the preflight's typed results.
#pragma once

#include <vector>

#include "core/json_text.hpp"
#include "server/release_listing.hpp"
#include "server/server_error.hpp"

namespace marovane {

// {"type":"preflight","ok":true,"releases":[…]}
Json preflight_success_event(const std::vector<ReleaseInfo>& releases);
// {"type":"preflight","ok":false,"reason":…,"status":… or null}
Json preflight_failure_event(const ServerError& error);

}  // namespace marovane
