// One whole installation, from the free-space check to the installed or
// failed outcome.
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

// Install worker: runs the install's steps strictly in order, sending the
// progress events through the proxy and the package line to the log, and
// cleans up after itself on every path (the work folder goes; an attached
// image is detached; a failed copy leaves no staging folder; a failed swap
// puts the old bundle back). Only the download reads cancel.
InstallOutcome run_install(const InstallRequest& request, const InstallServices& services,
                           const CancelFlag& cancel, const LoopProxy& proxy);

}  // namespace marovane
