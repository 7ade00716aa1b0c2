// The system's answer to "which proxy for this URL?" in plain types, and its
// translation into what the HTTP client is given: one proxy URL and a list of
// hosts that go direct. Portable: the macOS body fills these types from the
// system's dictionaries; tests give them directly.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "server/system_proxy.hpp"

namespace marovane {

// One entry of the system's list for a URL (or of a proxy auto-configuration
// script's result), as the system describes it.
struct SystemProxyEntry {
  enum class Kind {
    Direct,
    Http,
    Https,
    Socks,
    AutoConfigurationUrl,     // a PAC file to fetch and run (also what auto-discovery gives)
    AutoConfigurationScript,  // a PAC script given inline
    Other,                    // any type this installer does not use
  };
  Kind kind = Kind::Direct;
  std::string host;                // Http, Https, Socks
  std::optional<int> port;         // Http, Https, Socks
  std::string username;            // may be empty
  std::string password;            // may be empty; never written to the log
  std::string auto_configuration;  // the PAC file's URL, or the inline script
};

// What the system says for one URL: its list, best first, and the exceptions
// of its settings.
struct SystemProxyAnswer {
  std::vector<SystemProxyEntry> entries;
  // The settings' exceptions as the person typed them ("*.local",
  // "169.254/16", "intranet.example").
  std::vector<std::string> exceptions;
  bool exclude_simple_hostnames = false;
};

// Runs a proxy auto-configuration entry for the URL in question: the list its
// script gives, or why it could not be fetched or run.
using RunAutoConfiguration =
    std::function<Result<std::vector<SystemProxyEntry>>(const SystemProxyEntry& entry)>;

// The proxy for requests to `host` from the system's answer: the first usable
// entry wins (direct included); an HTTP or HTTPS proxy becomes
// "http://host:port", SOCKS becomes "socks5h://host:port" (names resolved by
// the proxy), credentials go into the URL percent-encoded. A PAC entry is run
// through run_auto_configuration and its own list is read the same way; a PAC
// that cannot be fetched or run means direct, with a log line. A simple host
// name (no dot) goes direct when the settings say so. The exceptions become
// libcurl's no-proxy list ("*.local" → "local", "169.254/16" →
// "169.254.0.0/16", "10.1.*" → "10.1.0.0/16"); a pattern it cannot express is
// logged and left out. Nothing when the requests go direct. Log lines never
// hold a password.
std::optional<ProxySettings> translate_system_proxies(
    std::string_view host, const SystemProxyAnswer& answer,
    const RunAutoConfiguration& run_auto_configuration, const ProxyLog& log);

// The system's exceptions as libcurl's comma-separated no-proxy list; patterns
// it cannot express are left out and given in `left_out`.
std::string no_proxy_list(const std::vector<std::string>& exceptions,
                          std::vector<std::string>* left_out = nullptr);

// The proxy URL without its user name and password, for the log.
std::string proxy_without_credentials(std::string_view url);

}  // namespace marovane
