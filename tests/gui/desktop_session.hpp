// A private desktop for tests that read the installer's window as assistive
// technology does: an X server (Xvfb) on a display number it picks itself and
// a D-Bus session bus of its own. The session bus starts the accessibility
// bus (at-spi2-core) when it is first asked for it, with a runtime folder of
// its own, so tests running side by side never share one; it ends with the
// session bus.
//
//   auto desktop = DesktopSession::start();
//   ASSERT_TRUE(desktop) << desktop.error();
//   ... (*desktop)->display(), (*desktop)->bus_address()
//
// Owned and used by one test thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "child_process.hpp"
#include "core/result.hpp"

namespace marovane::a11y {

class DesktopSession {
 public:
  static Result<std::unique_ptr<DesktopSession>> start();
  // Ends the session bus (and with it the accessibility bus), then the X
  // server, and removes the runtime folder.
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }
  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& bus_address() const { return bus_address_; }

 private:
  DesktopSession() = default;

  std::filesystem::path scratch_;
  std::unique_ptr<e2e::ChildProcess> xvfb_;
  std::unique_ptr<e2e::ChildProcess> bus_;
  std::string display_;
  std::string bus_address_;
};

}  // namespace marovane::a11y
