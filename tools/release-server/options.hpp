// The release server's command line.
#pragma once

#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "core/result.hpp"

namespace marovane::release_server {

struct ServerOptions {
  int port = 0;          // 0: chosen by the system
  int control_port = 0;  // plain-HTTP control listener; 0: chosen by the system
  std::string packages;  // folder of "marovane-{version}.dmg" files; empty: none
  std::string keys_dir;  // default folder of the key files below
  std::string cert, key, ca, ca_key, signing_key, other_signing_key;
  std::string environment;
  std::string public_url;  // origin written into download URLs; empty: from the Host header
  Json faults = Json::object();
  bool exit_on_stdin_eof = false;
  bool quiet = false;
  bool help = false;
};

// Reads the arguments (without the program name). Defaults come from the build
// settings: the development keys folder and the server environment.
Result<ServerOptions> parse_options(const std::vector<std::string>& args);

extern const char* const USAGE;

}  // namespace marovane::release_server
