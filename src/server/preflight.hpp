// The preflight: a signed exchange that proves the server genuine, then the
// list of releases it offers, reported to the page as one "preflight" event.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "bridge/installer_state.hpp"
#include "bridge/loop_proxy.hpp"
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

// The preflight message's handler. Main thread. Under the state's lock: when
// `busy` is already set the message is dropped (no event); otherwise `busy` is
// set and a detached worker thread runs preflight_exchange and, when that
// succeeds, list_releases; then, holding the state's lock, it clears `busy`
// and posts exactly one preflight event through its own copy of `proxy`.
// `state` must live until the process ends (the worker is never joined); the
// client and verifier are shared with the worker.
void on_preflight(InstallerState& state, const LoopProxy& proxy,
                  std::shared_ptr<const ServerClient> client,
                  std::shared_ptr<const AnswerVerifier> verifier);

}  // namespace marovane
