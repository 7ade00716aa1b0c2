/*
 * Chooses between the environment's proxy and the system's; returning nothing leaves libcurl to
 * its own reading of the environment.
 */
#include "server/system_proxy.hpp"

namespace marovane {

std::optional<ProxySettings> proxy_for_requests(
    const std::function<const char*(const char*)>& variable, std::optional<ProxySettings> system) {
  const auto is_set = [&](const char* name) {
    const char* value = variable(name);
    return value != nullptr && *value != '\0';
  };
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    if (is_set(name)) {
      return std::nullopt;
    }
  }
  if (!system || system->url.empty()) {
    return std::nullopt;
  }
  // Unlike the proxy variables above, an empty no_proxy counts as set and still drops the system's
  // exceptions.
  if (variable("no_proxy") != nullptr || variable("NO_PROXY") != nullptr) {
    system->exceptions.clear();  // libcurl reads the variable's own list
  }
  return system;
}

}  // namespace marovane
