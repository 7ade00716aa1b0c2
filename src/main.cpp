// The installer: the start sequence in a GTK window with a WebKitGTK view.
#include "app/start_sequence.hpp"
#include "platform/linux/gtk_shell.hpp"

int main() {
  static marovane::platform::GtkShell shell;
  marovane::run_installer(shell, marovane::Settings::from_build());
}
