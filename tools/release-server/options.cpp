/*
 * Turns the argument list into a ServerOptions in one pass from left to right, then fills in the
 * key paths that were not given. The first bad argument ends the pass with a Failure whose text
 * main prints above USAGE. Fault switches are parsed and checked during the pass, so a bad set is
 * refused before any key is loaded or port bound. When an option is repeated, the last value
 * stands.
 */
#include "options.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

#include "build_settings.hpp"
#include "faults.hpp"

namespace marovane::release_server {

const char* const USAGE = R"(usage: marovane-release-server [options]
  --port N             HTTPS port on 127.0.0.1 (default 0: chosen by the system)
  --control-port N     plain-HTTP control port on 127.0.0.1 (default 0: chosen)
  --packages DIR       folder of marovane-{version}.dmg files (and optionally releases.json)
  --keys-dir DIR       folder of the key files (default: the build's dev-keys)
  --cert PEM           TLS certificate (default KEYS/server.pem)
  --key PEM            its private key (default KEYS/server-key.pem)
  --ca PEM             CA certificate (default KEYS/ca.pem)
  --ca-key PEM         CA private key, signs the unpinned certificate (default KEYS/ca-key.pem)
  --signing-key PEM    key that signs the answers (default KEYS/signing-key.pem)
  --other-signing-key PEM  the key nobody pins, for the sign_with_other_key fault
                       (default KEYS/other-signing-key.pem; made on first use if missing)
  --environment NAME   issuer environment (default: the build's server environment)
  --public-url URL     origin of the download URLs (default: https:// + the request's Host)
  --faults JSON        fault switches (see README.md)
  --faults-file PATH   fault switches from a file
  --exit-on-stdin-eof  stop when standard input reaches its end
  --quiet              no request lines on standard error
Prints "port N" and "control M" on standard output, then serves until SIGTERM or SIGINT.
)";

namespace {

// The whole text must be one number from 0 to 65535. "80x" fails because the end is not reached,
// "70000" and "-1" parse but fail the range check, and an empty text or "+80" does not parse.
Result<int> parse_port(const std::string& text) {
  int port = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc{} || end != text.data() + text.size() || port < 0 || port > 65535) {
    return Failure{"bad port \"" + text + "\""};
  }
  return port;
}

Result<Json> parse_faults(const std::string& text) {
  // With these arguments the parser reports bad text as a discarded value and does not throw.
  Json faults = Json::parse(text, nullptr, false);
  if (faults.is_discarded()) return Failure{"the faults are not JSON"};
  if (auto valid = validate_faults(faults); !valid) return Failure{valid.error()};
  return faults;
}

}  // namespace

Result<ServerOptions> parse_options(const std::vector<std::string>& args) {
  ServerOptions options;
  options.keys_dir = std::string(build::DEV_KEYS_DIR);
  options.environment = std::string(build::SERVER_ENVIRONMENT);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The options without a value are handled before the check for a following argument, so they
    // may stand last. Parsing goes on after --help, so a bad option behind it still fails.
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (arg == "--exit-on-stdin-eof") {
      options.exit_on_stdin_eof = true;
      continue;
    }
    if (arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    // A last argument that reaches this point is either unknown or lacks its value; the two are
    // not told apart, hence the shared message.
    if (i + 1 >= args.size()) return Failure{"unknown option or missing value: " + arg};
    // The next argument is taken as the value whatever it looks like: "--cert --quiet" sets the
    // certificate path to "--quiet".
    const std::string& value = args[++i];
    if (arg == "--port" || arg == "--control-port") {
      auto port = parse_port(value);
      if (!port) return Failure{port.error()};
      (arg == "--port" ? options.port : options.control_port) = *port;
    } else if (arg == "--packages") {
      options.packages = value;
    } else if (arg == "--keys-dir") {
      options.keys_dir = value;
    } else if (arg == "--cert") {
      options.cert = value;
    } else if (arg == "--key") {
      options.key = value;
    } else if (arg == "--ca") {
      options.ca = value;
    } else if (arg == "--ca-key") {
      options.ca_key = value;
    } else if (arg == "--signing-key") {
      options.signing_key = value;
    } else if (arg == "--other-signing-key") {
      options.other_signing_key = value;
    } else if (arg == "--environment") {
      options.environment = value;
    } else if (arg == "--public-url") {
      options.public_url = value;
      while (options.public_url.ends_with('/')) options.public_url.pop_back();
    } else if (arg == "--faults" || arg == "--faults-file") {
      std::string text = value;
      if (arg == "--faults-file") {
        std::ifstream in(value, std::ios::binary);
        if (!in) return Failure{"cannot read " + value};
        std::ostringstream content;
        content << in.rdbuf();
        text = content.str();
      }
      auto faults = parse_faults(text);
      if (!faults) return Failure{faults.error()};
      // The set is replaced, not merged, so a later --faults or --faults-file discards the
      // switches of an earlier one.
      options.faults = std::move(*faults);
    } else {
      return Failure{"unknown option: " + arg};
    }
  }
  // Runs after the loop so that --keys-dir works wherever it stands. A path that was given is kept
  // as it is: "--cert c.pem --keys-dir k" gives "c.pem" for the certificate and "k/server-key.pem"
  // for its key.
  auto in_keys = [&](std::string& path, const char* name) {
    if (path.empty()) path = options.keys_dir + "/" + name;
  };
  in_keys(options.cert, "server.pem");
  in_keys(options.key, "server-key.pem");
  in_keys(options.ca, "ca.pem");
  in_keys(options.ca_key, "ca-key.pem");
  in_keys(options.signing_key, "signing-key.pem");
  in_keys(options.other_signing_key, "other-signing-key.pem");
  return options;
}

}  // namespace marovane::release_server
