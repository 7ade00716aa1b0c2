#include "server/system_proxy.hpp"

namespace marovane {

std::optional<ProxySettings> system_https_proxy() { return std::nullopt; }

}  // namespace marovane
