/*
 * Answers a preflight message from a detached worker thread, which talks to the server and posts
 * one event. The busy flag, read and written under the state's mutex, lets one worker run at a
 * time; a message that finds it set is dropped, as is one from a page that already has a
 * successful answer.
 */
#include <mutex>
#include <system_error>
#include <thread>

#include "app/handlers.hpp"
#include "server/preflight.hpp"
#include "signature/answer_verifier.hpp"

namespace marovane {
namespace {

void run_preflight(InstallerState& state, const LoopProxy& proxy, const ServerClient& client,
                   const AnswerVerifier& verifier) {
  Json event;
  // A returned value is an error; the releases are listed only after an exchange without one.
  if (const auto error = preflight_exchange(client, verifier)) {
    event = preflight_failure_event(*error);
  } else {
    event = preflight_success_event(list_releases(client));
  }
  // Posted under the lock, so that a message answering this event finds
  // `busy` already false.
  std::lock_guard lock(state.mutex);
  state.busy = false;
  send_page_event(proxy, std::move(event));
}

}  // namespace

void handle(AppContext& context, const PageMessage::Preflight&) {
  if (context.replay.has_preflight_answer()) {
    return;
  }
  on_preflight(context.state, context.proxy, context.server, context.verifier);
}

void on_preflight(InstallerState& state, const LoopProxy& proxy,
                  std::shared_ptr<const ServerClient> client,
                  std::shared_ptr<const AnswerVerifier> verifier) {
  {
    std::lock_guard lock(state.mutex);
    if (state.busy) {
      return;
    }
    // Set in the same locked block as the test, so two callers cannot both pass. The block ends
    // before the thread starts, because the worker and the catch below lock the same mutex.
    state.busy = true;
  }
  try {
    // The worker outlives this call, so it holds its own proxy and shares ownership of client and
    // verifier. The state is captured by reference and must outlive the worker.
    std::thread([&state, proxy, client = std::move(client), verifier = std::move(verifier)] {
      run_preflight(state, proxy, *client, *verifier);
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the accepted message still gets its one event.
    std::lock_guard lock(state.mutex);
    state.busy = false;
    send_page_event(proxy, preflight_failure_event(network_error()));
  }
}

}  // namespace marovane
