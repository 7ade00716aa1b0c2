// What the page asks an install to do: the install message's values, decoded
// by the page protocol and carried unchanged into run_install.
#pragma once

#include <optional>
#include <string>

namespace marovane {

struct Options {
  bool desktop_shortcut = false;  // read, no effect on this platform
  bool start_menu = false;        // read, no effect on this platform
  bool dock = false;
};

struct InstallRequest {
  // The folder that receives Marovane.app, exactly as the page sent it.
  std::string dir;
  Options options;
  // A release version; absent asks for the newest release.
  std::optional<std::string> version = std::nullopt;
};

}  // namespace marovane
