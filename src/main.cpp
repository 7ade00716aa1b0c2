// The installer: the start sequence in a GTK window with a WebKitGTK view.
#include "platform/linux/gtk_shell.hpp"
#include "shell/start_sequence.hpp"

int main() {
  static marovane::platform::GtkShell shell;
  marovane::run_installer(shell, marovane::Settings::from_build());
}
