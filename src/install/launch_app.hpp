// Opening the installed application.
#pragma once

#include <filesystem>

#include "install/run_install.hpp"
#include "system/places.hpp"

namespace marovane {

// Starts open with the bundle and does not wait for it. A start failure is
// logged as "launch failed: {error}"; nothing reaches the page.
void launch_app(const Tools& tools, const LogLine& log, const std::filesystem::path& bundle);

}  // namespace marovane
