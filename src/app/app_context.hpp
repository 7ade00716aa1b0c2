// Everything the main loop's handler and the message handlers work with.
#pragma once

#include "app/installer_log.hpp"
#include "app/installer_state.hpp"
#include "app/page_replay.hpp"
#include "app/settings.hpp"
#include "bridge/loop_proxy.hpp"
#include "platform/platform.hpp"
#include "server/server_client.hpp"
#include "signature/answer_verifier.hpp"
#include "system/places.hpp"

namespace marovane {

// Created by the start sequence on the first thread and alive until the
// process ends. The shell is touched only by the main thread; the state, flag
// and log are shared with the workers (each documents its own locking).
struct AppContext {
  platform::Shell& shell;
  LoopProxy proxy;
  const Settings settings;
  const Tools tools;
  InstallerLog& log;
  const std::shared_ptr<const AnswerVerifier> verifier;
  // Immutable; shared by reference with every worker that talks to the server.
  const std::shared_ptr<const ServerClient> server;
  InstallerState state{};
  CancelFlag cancel{};
  // Main thread only: what a page loaded anew is told again.
  PageReplay replay{};
};

}  // namespace marovane
