// The preflight: a signed exchange that proves the server genuine, then the
// list of releases it offers, reported to the page as one "preflight" event.
#pragma once

#include <optional>
#include <vector>

#include "core/json_text.hpp"
#include "server/release_listing.hpp"
#include "server/server_client.hpp"

namespace marovane {

class AnswerVerifier;

// POSTs {installer_version, nonce, platform} to the preflight address and
// checks the answer with check_answer. Nothing on success; Network when the
// exchange did not complete, the status's error for a status other than 200,
// Untrusted with the check's reason for an answer that fails a check.
// Worker threads only.
std::optional<ServerError> preflight_exchange(const ServerClient& client,
                                              const AnswerVerifier& verifier);

// {"type":"preflight","ok":true,"releases":[…]}
Json preflight_success_event(const std::vector<ReleaseInfo>& releases);
// {"type":"preflight","ok":false,"reason":…,"status":… or null}
Json preflight_failure_event(const ServerError& error);

}  // namespace marovane
