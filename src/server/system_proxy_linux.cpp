/*
 * Gives std::nullopt for every lookup and leaves both arguments unused.
 */
#include "server/system_proxy.hpp"

namespace marovane {

std::optional<ProxySettings> system_proxy_for(std::string_view, const ProxyLog&) {
  return std::nullopt;
}

}  // namespace marovane
