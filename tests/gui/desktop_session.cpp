#include "desktop_session.hpp"

#include <signal.h>

#include <chrono>

#include "e2e_paths.hpp"

namespace marovane::a11y {
namespace {

using namespace std::chrono_literals;

// Asks the child to end, and kills it when it has not within the time.
void end_child(std::unique_ptr<e2e::ChildProcess>& child) {
  if (!child) return;
  child->send_signal(SIGTERM);
  (void)child->wait(5s);
  child.reset();
}

}  // namespace

Result<std::unique_ptr<DesktopSession>> DesktopSession::start() {
  std::unique_ptr<DesktopSession> session(new DesktopSession());
  auto scratch = e2e::make_scratch_dir("marovane-desktop");
  if (!scratch) return Failure{scratch.error()};
  session->scratch_ = *scratch;
  const auto runtime = session->scratch_ / "run";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

  // Xvfb writes the display number it chose on the descriptor given.
  auto xvfb = e2e::ChildProcess::spawn({
      .program = "/usr/bin/Xvfb",
      .args = {"-displayfd", "1", "-screen", "0", "1440x900x24", "-nolisten", "tcp"},
      .env = e2e::inherited_environment(),
      .stderr_file = session->scratch_ / "xvfb.log",
      .working_dir = {},
  });
  if (!xvfb) return Failure{xvfb.error()};
  session->xvfb_ = std::move(*xvfb);
  auto number = session->xvfb_->read_line(20s);
  if (!number || number->empty()) return Failure{"Xvfb did not start"};
  session->display_ = ":" + *number;

  // The accessibility bus launcher inherits this environment: its socket goes
  // under this session's own runtime folder.
  auto env = e2e::inherited_environment();
  env.push_back("DISPLAY=" + session->display_);
  env.push_back("HOME=" + session->scratch_.string());
  env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
  auto bus = e2e::ChildProcess::spawn({
      .program = "/usr/bin/dbus-daemon",
      .args = {"--session", "--nofork", "--print-address=1"},
      .env = env,
      .stderr_file = session->scratch_ / "dbus.log",
      .working_dir = {},
  });
  if (!bus) return Failure{bus.error()};
  session->bus_ = std::move(*bus);
  auto address = session->bus_->read_line(20s);
  if (!address || address->empty()) return Failure{"the session bus did not start"};
  session->bus_address_ = *address;
  return session;
}

DesktopSession::~DesktopSession() {
  end_child(bus_);
  end_child(xvfb_);
  std::error_code ignored;
  std::filesystem::remove_all(scratch_, ignored);
}

}  // namespace marovane::a11y
