#include <CFNetwork/CFNetwork.h>
#include <CoreFoundation/CoreFoundation.h>

#include <string>

#include "server/system_proxy.hpp"
#include "core/cf_handle_apple.hpp"

namespace marovane {
namespace {

// The dictionary's values, read only when they have the expected type.
std::optional<std::string> string_value(CFTypeRef value) {
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) {
    return std::nullopt;
  }
  const auto text = static_cast<CFStringRef>(value);
  const CFIndex capacity =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
  std::string buffer(static_cast<std::size_t>(capacity), '\0');
  if (!CFStringGetCString(text, buffer.data(), capacity, kCFStringEncodingUTF8)) {
    return std::nullopt;
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

std::optional<int> number_value(CFTypeRef value) {
  int number = 0;
  if (value == nullptr || CFGetTypeID(value) != CFNumberGetTypeID() ||
      !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberIntType, &number)) {
    return std::nullopt;
  }
  return number;
}

// The system writes exceptions as "*.example.com" or "example.com"; libcurl
// matches a name and every name under it, without wildcards.
std::string exception_for_curl(std::string pattern) {
  if (pattern.starts_with("*.")) {
    pattern.erase(0, 2);
  }
  return pattern;
}

}  // namespace

std::optional<ProxySettings> system_https_proxy() {
  CfHandle<CFDictionaryRef> settings(CFNetworkCopySystemProxySettings());
  if (!settings) {
    return std::nullopt;
  }
  const auto value = [&](CFStringRef key) { return CFDictionaryGetValue(settings.get(), key); };
  if (number_value(value(kCFNetworkProxiesHTTPSEnable)).value_or(0) == 0) {
    return std::nullopt;
  }
  const std::optional<std::string> host = string_value(value(kCFNetworkProxiesHTTPSProxy));
  if (!host || host->empty()) {
    return std::nullopt;
  }
  ProxySettings proxy;
  const bool literal_v6 = host->find(':') != std::string::npos;
  proxy.url = "http://" + (literal_v6 ? "[" + *host + "]" : *host);
  if (const std::optional<int> port = number_value(value(kCFNetworkProxiesHTTPSPort));
      port && *port > 0) {
    proxy.url += ":" + std::to_string(*port);
  }
  const CFTypeRef list = value(kCFNetworkProxiesExceptionsList);
  if (list != nullptr && CFGetTypeID(list) == CFArrayGetTypeID()) {
    const auto array = static_cast<CFArrayRef>(list);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
      if (std::optional<std::string> pattern = string_value(CFArrayGetValueAtIndex(array, i));
          pattern && !pattern->empty()) {
        proxy.exceptions +=
            (proxy.exceptions.empty() ? "" : ",") + exception_for_curl(std::move(*pattern));
      }
    }
  }
  return proxy;
}

}  // namespace marovane
