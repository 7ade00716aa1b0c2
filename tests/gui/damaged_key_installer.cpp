// The installer exactly as it ships, except that its embedded key is unusable:
//   damaged_key_installer digest   the key's pinned SHA-256 is another key's
//   damaged_key_installer garbage  the key is not a PEM public key
#include <cstdio>
#include <string>
#include <string_view>

#include "app/start_sequence.hpp"
#include "platform/linux/gtk_shell.hpp"

int main(int argc, char** argv) {
  static marovane::platform::GtkShell shell;
  marovane::Settings settings = marovane::Settings::from_build();
  const std::string_view damage = argc > 1 ? argv[1] : "";
  if (damage == "digest") {
    settings.embedded_key_sha256 = std::string(64, '0');
  } else if (damage == "garbage") {
    settings.embedded_key_pem = "-----BEGIN PUBLIC KEY-----\nnot a key\n-----END PUBLIC KEY-----\n";
  } else {
    std::fprintf(stderr, "usage: damaged_key_installer digest|garbage\n");
    return 2;
  }
  marovane::run_installer(shell, settings);
}
