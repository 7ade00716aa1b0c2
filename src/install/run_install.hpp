// One whole installation, from the free-space check to the installed or
// failed event, and the install message's handler that starts it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/installer_state.hpp"
#include "bridge/loop_proxy.hpp"
#include "bridge/page_message.hpp"
#include "core/json_text.hpp"
#include "system/tools.hpp"

namespace marovane {

class AnswerVerifier;
class ServerClient;

// Writes one line to the installer's log; any thread (the log serialises).
using LogLine = std::function<void(std::string_view line)>;

// What an install works with. Every referenced object is created by the start
// sequence and lives until the process ends; all are immutable or do their
// own locking, so a worker holds this by value.
struct InstallServices {
  const Tools& tools;
  const ServerClient& server;
  const AnswerVerifier& verifier;
  LogLine log;
};

struct Installed {
  std::filesystem::path app_path;  // <dir>/Marovane.app
  std::string version;
};

// Installed, or the failed event ready for the page.
using InstallOutcome = std::variant<Installed, Json>;

// Whether the page's install folder may be used: an absolute path without a
// NUL byte (so no tool ever takes it for an option, and no C call cuts it).
bool is_install_folder_path(std::string_view dir);

inline constexpr std::string_view NOT_AN_ABSOLUTE_PATH =
    "the install folder is not an absolute path";

// Install worker: runs the install's steps strictly in order, sending the
// progress events through the proxy and the package line to the log, and
// cleans up after itself on every path (the work folder goes; an attached
// image is detached; a failed copy leaves no staging folder; a failed swap
// puts the old bundle back). Only the download reads cancel. An install folder
// that fails is_install_folder_path fails at once with reason install and
// NOT_AN_ABSOLUTE_PATH.
InstallOutcome run_install(const InstallRequest& request, const InstallServices& services,
                           const CancelFlag& cancel, const LoopProxy& proxy);

// The body of the install worker: run_install, then under the state lock
// clears busy, records launch_target on success, writes the final log line and
// sends the installed or failed event.
void install_worker(const InstallRequest& request, const InstallServices& services,
                    InstallerState& state, const CancelFlag& cancel, const LoopProxy& proxy);

// Main thread, the install message: ignored while busy; otherwise sets busy,
// clears the cancel flag and starts install_worker on a thread that is never
// joined. state and cancel must outlive the process's threads.
void on_install(const InstallRequest& request, InstallServices services, InstallerState& state,
                CancelFlag& cancel, LoopProxy proxy);

}  // namespace marovane
