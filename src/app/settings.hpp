// The settings a run of the installer works with: the build settings, which
// the headless host (only) may override from its environment.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace marovane {

struct Settings {
  std::string server_base_url;
  // SHA-256 pins of the server's key: comma-separated, 64 hexadecimal digits each.
  std::string server_key_pins;
  std::string embedded_key_pem;
  std::string embedded_key_sha256;
  std::string server_environment;
  std::filesystem::path tool_dir;
  // How long a running Marovane is given to quit (Tools::quit_wait_limit).
  std::chrono::milliseconds quit_wait_limit{15'000};
  // How long attaching the disk image may take (Tools::attach_limit).
  std::chrono::milliseconds attach_limit{120'000};
  // The wait before a broken-off download's second attempt, doubled before
  // each later one (ResumePolicy::first_wait).
  std::chrono::milliseconds resume_first_wait{1'000};

  static Settings from_build();
  // The build settings with MAROVANE_SERVER_BASE_URL, MAROVANE_SERVER_KEY_PINS
  // (comma-separated), MAROVANE_EMBEDDED_KEY_PEM (a file; unreadable gives an
  // empty key, which the verifier refuses), MAROVANE_EMBEDDED_KEY_SHA256,
  // MAROVANE_SERVER_ENVIRONMENT, MAROVANE_TOOL_DIR, MAROVANE_QUIT_WAIT_LIMIT_MS,
  // MAROVANE_ATTACH_LIMIT_MS and MAROVANE_RESUME_WAIT_MS (milliseconds; for
  // tests) taken from the
  // environment where set.
  static Settings from_build_and_environment();
};

}  // namespace marovane
