// One whole installation, from the free-space check to the installed or
// failed outcome.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/cancel_flag.hpp"
#include "install/download_package.hpp"
#include "install/install_outcome.hpp"
#include "install/install_progress.hpp"
#include "install/install_request.hpp"
#include "system/places.hpp"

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
  // How the package download asks again after its connection broke off.
  ResumePolicy resume = {};
};

// Whether the page's install folder may be used: an absolute path without a
// NUL byte (so no tool ever takes it for an option, and no C call cuts it).
bool is_install_folder_path(std::string_view dir);

inline constexpr std::string_view NOT_AN_ABSOLUTE_PATH =
    "the install folder is not an absolute path";

// Install worker: runs the install's steps strictly in order, reporting each
// through `progress` and the package line to the log. An existing install
// folder that other users may write to is refused before the server is asked
// (check_install_folder). It cleans up after
// itself on every path (the work folder goes; an attached image is detached; a
// failed copy leaves no staging folder; a failed swap puts the old bundle
// back); when the process ends first, end_installs clears the work folder and
// the image in its place (install_cleanup.hpp). Only the download reads cancel.
InstallOutcome run_install(const InstallRequest& request, const InstallServices& services,
                           const CancelFlag& cancel, InstallProgress& progress);

}  // namespace marovane
