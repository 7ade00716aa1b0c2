/*
 * Assembles the settings in two layers: the values fixed at build time, then environment variables
 * that replace single fields where they are set. Text variables are taken as they stand, even when
 * empty, while a duration must first parse as a positive number. The result holds its own copies,
 * so later changes to the environment do not reach it.
 */
#include "app/settings.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "build_settings.hpp"

namespace marovane {

Settings Settings::from_build() {
  // The time limits are not named here and keep the defaults of the type.
  return Settings{
      .server_base_url = std::string(build::SERVER_BASE_URL),
      .server_key_pins = std::string(build::SERVER_KEY_PINS),
      .embedded_key_pem = std::string(build::EMBEDDED_KEY_PEM),
      .embedded_key_sha256 = std::string(build::EMBEDDED_KEY_SHA256),
      .server_environment = std::string(build::SERVER_ENVIRONMENT),
      .tool_dir = std::filesystem::path(build::TOOL_DIR),
  };
}

Settings Settings::from_build_and_environment() {
  Settings settings = from_build();
  const auto variable = [](const char* name) -> const char* { return std::getenv(name); };
  // A positive whole number of milliseconds; anything else leaves the default.
  const auto milliseconds =
      [&variable](const char* name) -> std::optional<std::chrono::milliseconds> {
    const char* text = variable(name);
    if (text == nullptr) {
      return std::nullopt;
    }
    char* end = nullptr;
    const long long ms = std::strtoll(text, &end, 10);
    // "1500" passes. "" and "abc" leave end at the start, "15s" leaves it at the "s", and "0" and
    // "-5" fail the last test.
    if (end == text || *end != '\0' || ms <= 0) {
      return std::nullopt;
    }
    return std::chrono::milliseconds(ms);
  };
  if (const char* url = variable("MAROVANE_SERVER_BASE_URL")) {
    settings.server_base_url = url;
  }
  if (const char* pins = variable("MAROVANE_SERVER_KEY_PINS")) {
    settings.server_key_pins = pins;
  }
  // This variable holds the path of a file, not the key text. A file that cannot be opened gives
  // an empty key; it does not bring back the one from the build.
  if (const char* pem_path = variable("MAROVANE_EMBEDDED_KEY_PEM")) {
    std::ifstream file(pem_path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    settings.embedded_key_pem = file ? text.str() : std::string();
  }
  if (const char* digest = variable("MAROVANE_EMBEDDED_KEY_SHA256")) {
    settings.embedded_key_sha256 = digest;
  }
  if (const char* environment = variable("MAROVANE_SERVER_ENVIRONMENT")) {
    settings.server_environment = environment;
  }
  if (const char* tool_dir = variable("MAROVANE_TOOL_DIR")) {
    settings.tool_dir = tool_dir;
  }
  if (auto limit = milliseconds("MAROVANE_QUIT_WAIT_LIMIT_MS")) {
    settings.quit_wait_limit = *limit;
  }
  if (auto limit = milliseconds("MAROVANE_ATTACH_LIMIT_MS")) {
    settings.attach_limit = *limit;
  }
  if (auto wait = milliseconds("MAROVANE_RESUME_WAIT_MS")) {
    settings.resume_first_wait = *wait;
  }
  return settings;
}

}  // namespace marovane
