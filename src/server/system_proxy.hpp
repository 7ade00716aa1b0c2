// Which proxy the HTTP client goes through. libcurl reads the usual
// environment variables itself; on macOS people set proxies in the system
// settings instead, which are handed to it here unless the environment
// names a proxy. The pin is still checked at the release server, through the
// proxy's tunnel.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace marovane {

struct ProxySettings {
  std::string url;         // "http://host:port", for https requests
  std::string exceptions;  // comma-separated hosts and domains that go direct; may be empty
};

// Writes one line to the installer's log; may be empty.
using ProxyLog = std::function<void(std::string_view line)>;

// The proxy the system's settings give for requests to `url`, with the
// settings' exceptions; nothing when they go direct or the system keeps no
// such settings (Linux: proxies come from the environment only). May take a
// few seconds when a proxy auto-configuration file has to be fetched and run;
// what it could not use is written to `log`. Bodies: system_proxy_apple.cpp
// (CFNetwork) and system_proxy_linux.cpp. Any thread.
std::optional<ProxySettings> system_proxy_for(std::string_view url, const ProxyLog& log);

// The proxy to set on a request, given the environment (variable(name) gives a
// variable's value or null) and the system's proxy: nothing when the
// environment names a proxy for https (https_proxy, HTTPS_PROXY, all_proxy or
// ALL_PROXY, set and not empty: libcurl uses it) or the system has none;
// otherwise the system's proxy, whose exceptions give way to no_proxy or
// NO_PROXY when either is set.
std::optional<ProxySettings> proxy_for_requests(
    const std::function<const char*(const char*)>& variable, std::optional<ProxySettings> system);

}  // namespace marovane
