// The page's message handlers: one handle() overload per message of
// PageMessage, each what the installer does for that message. Main thread,
// each one, called by dispatch_message (main_loop.hpp); the long-running ones
// start a worker and return.
#pragma once

#include <memory>

#include "app/app_context.hpp"
#include "app/installer_state.hpp"
#include "app/page_protocol.hpp"
#include "bridge/loop_proxy.hpp"

namespace marovane {

class AnswerVerifier;
class ServerClient;

// Starts the preflight (on_preflight) unless the page has already been given
// a successful answer: only a page loaded anew asks again after one, and the
// replay gives it that answer with no second exchange.
void handle(AppContext& context, const PageMessage::Preflight& message);

// Posts the folder event for dir, unchanged, with its free space or null.
void handle(AppContext& context, const PageMessage::DiskSpace& message);

// Lets the user choose a folder in the shell's modal chooser, starting at
// dir's parent when that exists; posts the folder event for the chosen folder
// (with "Marovane" appended unless its name already is that, ignoring case).
// Cancelled: no event.
void handle(AppContext& context, const PageMessage::ChooseFolder& message);

// Ignored while busy; otherwise sets busy, clears the cancel flag, tells the
// replay that an install runs and starts the install worker on a thread that
// is never joined. The worker holds the platform's install activity
// throughout: run_install, then under the state lock clears busy, records
// launch_target on success, writes the final log line and sends the installed
// or failed event.
void handle(AppContext& context, const PageMessage::Install& message);

// Sets the cancel flag; nothing else.
void handle(AppContext& context, const PageMessage::Cancel& message);

// Opens the last installed bundle of this run, if there is one (read under
// the state lock), then posts LoopEvent::Close, which ends the installer with
// status 0.
void handle(AppContext& context, const PageMessage::Launch& message);

// Sets the cancel flag and posts LoopEvent::Close.
void handle(AppContext& context, const PageMessage::Close& message);

// The preflight worker's start. Under the state's lock: when `busy` is
// already set the message is dropped (no event); otherwise `busy` is set and a
// detached worker thread runs preflight_exchange and, when that succeeds,
// list_releases; then, holding the state's lock, it clears `busy` and posts
// exactly one preflight event through its own copy of `proxy`. `state` must
// live until the process ends (the worker is never joined); the client and
// verifier are shared with the worker.
void on_preflight(InstallerState& state, const LoopProxy& proxy,
                  std::shared_ptr<const ServerClient> client,
                  std::shared_ptr<const AnswerVerifier> verifier);

}  // namespace marovane
