// The preflight: a signed exchange that proves the server genuine, then the
// list of releases it offers.
#pragma once

#include <optional>
#include <vector>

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

}  // namespace marovane
