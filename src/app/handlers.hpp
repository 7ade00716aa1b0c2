// The page's message handlers: what the installer does for each message the
// page sends. Main thread, each one; the long-running ones start a worker.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/installer_state.hpp"
#include "bridge/loop_proxy.hpp"
#include "bridge/page_message.hpp"
#include "install/run_install.hpp"
#include "system/places.hpp"

namespace marovane {

class AnswerVerifier;
class ServerClient;

// Posts the folder event for dir, unchanged, with its free space or null.
void on_disk_space(const LoopProxy& proxy, const std::string& dir);

// The modal folder chooser: gives the chosen folder, or nothing when cancelled.
using FolderChooser = std::function<std::optional<std::filesystem::path>(
    std::string_view title, const std::optional<std::filesystem::path>& start)>;

// Lets the user choose a folder, starting at dir's parent when that exists;
// posts the folder event for the chosen folder (with "Marovane" appended
// unless its name already is that, ignoring case). Cancelled: no event.
void on_choose_folder(const FolderChooser& choose, const LoopProxy& proxy, const std::string& dir);

// The preflight message's handler. Under the state's lock: when `busy` is
// already set the message is dropped (no event); otherwise `busy` is set and a
// detached worker thread runs preflight_exchange and, when that succeeds,
// list_releases; then, holding the state's lock, it clears `busy` and posts
// exactly one preflight event through its own copy of `proxy`. `state` must
// live until the process ends (the worker is never joined); the client and
// verifier are shared with the worker.
void on_preflight(InstallerState& state, const LoopProxy& proxy,
                  std::shared_ptr<const ServerClient> client,
                  std::shared_ptr<const AnswerVerifier> verifier);

// The body of the install worker, holding the platform's install activity
// throughout: run_install, then under the state lock clears busy, records
// launch_target on success, writes the final log line and sends the installed
// or failed event.
void install_worker(const InstallRequest& request, const InstallServices& services,
                    InstallerState& state, const CancelFlag& cancel, const LoopProxy& proxy);

// The install message: ignored while busy; otherwise sets busy, clears the
// cancel flag and starts install_worker on a thread that is never joined.
// state and cancel must outlive the process's threads. Gives whether an
// install was started.
bool on_install(const InstallRequest& request, InstallServices services, InstallerState& state,
                CancelFlag& cancel, LoopProxy proxy);

// Sets the flag; nothing else.
void on_cancel(CancelFlag& cancel);

// Sets the flag and posts LoopEvent::Close.
void on_close(CancelFlag& cancel, const LoopProxy& proxy);

// The launch message: opens the last installed bundle of this run, if there
// is one (read under the state lock), then posts LoopEvent::Close, which ends
// the installer with status 0.
void on_launch(InstallerState& state, const Tools& tools, const LogLine& log,
               const LoopProxy& proxy);

}  // namespace marovane
