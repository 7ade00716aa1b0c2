// The headless host: the installer without a window, for end-to-end tests.
#include "app/start_sequence.hpp"
#include "platform/headless/headless_shell.hpp"

int main() {
  static marovane::platform::HeadlessShell shell;
  marovane::run_installer(shell, marovane::Settings::from_build_and_environment());
}
