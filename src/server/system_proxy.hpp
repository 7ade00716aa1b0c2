// Which proxy the HTTP client goes through. libcurl reads the usual
// environment variables itself; on macOS people set proxies in the system
// settings instead, which are handed to it here unless the environment
// names a proxy. The pin is still checked at the release server, through the
// proxy's tunnel.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace marovane {

struct ProxySettings {
  std::string url;         // "http://host:port", for https requests
  std::string exceptions;  // comma-separated hosts and domains that go direct; may be empty
};

// The HTTPS proxy of the system's own settings, with its exceptions; nothing
// when none is set or the system keeps no such settings (Linux: proxies come
// from the environment only). Bodies: system_proxy_apple.cpp (CFNetwork's
// system proxy settings) and system_proxy_linux.cpp. Any thread.
std::optional<ProxySettings> system_https_proxy();

// The proxy to set on a request, given the environment (variable(name) gives a
// variable's value or null) and the system's proxy: nothing when the
// environment names a proxy for https (https_proxy, HTTPS_PROXY, all_proxy or
// ALL_PROXY, set and not empty: libcurl uses it) or the system has none;
// otherwise the system's proxy, whose exceptions give way to no_proxy or
// NO_PROXY when either is set.
std::optional<ProxySettings> proxy_for_requests(
    const std::function<const char*(const char*)>& variable, std::optional<ProxySettings> system);

}  // namespace marovane
