// Opening the installed application, and the launch message's handler.
#pragma once

#include <filesystem>

#include "bridge/installer_state.hpp"
#include "bridge/loop_proxy.hpp"
#include "install/run_install.hpp"
#include "system/tools.hpp"

namespace marovane {

// Starts open with the bundle and does not wait for it. A start failure is
// logged as "launch failed: {error}"; nothing reaches the page.
void launch_app(const Tools& tools, const LogLine& log, const std::filesystem::path& bundle);

// Main thread, the launch message: opens the last installed bundle of this run,
// if there is one (read under the state lock), then posts LoopEvent::Close,
// which ends the installer with status 0.
void on_launch(InstallerState& state, const Tools& tools, const LogLine& log,
               const LoopProxy& proxy);

}  // namespace marovane
