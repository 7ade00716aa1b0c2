/*
 * Reduces the system's list of proxy entries to one URL and a no-proxy string for libcurl.
 * translate_system_proxies walks the entries in order and turns each into a Choice: an unusable
 * one passes the search on, while a direct one or a URL ends it. A PAC entry is run through the
 * caller's callback and the list it gives is judged by the same plain_choice, but a PAC that fails
 * ends the search as direct. The exceptions are translated after a URL has been chosen, one
 * pattern at a time.
 */
#include "server/system_proxy_answer.hpp"

#include <charconv>
#include <variant>

namespace marovane {
namespace {

using Kind = SystemProxyEntry::Kind;

// NotUsable lets the search go on to the next entry, GoDirect ends it. If the list runs out on
// NotUsable, the outcome is the same: no proxy.
struct NotUsable {};
struct GoDirect {};
using Choice = std::variant<NotUsable, GoDirect, std::string>;

// Keeps the URL's unreserved characters and writes every other byte as %XX, so a separator inside
// a name or password is not read as the URL's own: "p@s:1" becomes "p%40s%3A1".
std::string percent_encoded(std::string_view text) {
  constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Without the unsigned type, a byte above 127 could be negative and its shift would index
    // outside DIGITS.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out += {'%', DIGITS[byte >> 4], DIGITS[byte & 0xf]};
    }
  }
  return out;
}

// "scheme://[user[:password]@]host:port" for a proxy entry with a host.
std::string proxy_url(const SystemProxyEntry& entry, std::string_view scheme, int default_port) {
  std::string url(scheme);
  url += "://";
  // A password without a user name is left out.
  if (!entry.username.empty()) {
    url += percent_encoded(entry.username);
    if (!entry.password.empty()) {
      url += ":" + percent_encoded(entry.password);
    }
    url += "@";
  }
  // An IPv6 address needs brackets to keep its colons apart from the port: "::1" with port 8080
  // becomes "[::1]:8080". front() is reached only after a colon was found, so the host is not
  // empty there.
  const bool literal_v6 = entry.host.find(':') != std::string::npos && entry.host.front() != '[';
  url += literal_v6 ? "[" + entry.host + "]" : entry.host;
  // A missing port, or one outside 1 to 65535, gives way to the default: an HTTP entry with port 0
  // gets 80.
  const int port =
      entry.port && *entry.port > 0 && *entry.port < 65536 ? *entry.port : default_port;
  return url + ":" + std::to_string(port);
}

// A plain proxy or direct entry; a PAC entry is not one of them.
Choice plain_choice(const SystemProxyEntry& entry) {
  constexpr int HTTP_DEFAULT_PORT = 80;
  constexpr int SOCKS_DEFAULT_PORT = 1080;
  switch (entry.kind) {
    case Kind::Direct:
      return GoDirect{};
    case Kind::Http:
    case Kind::Https:
      // Either way the proxy is spoken to in plain HTTP and asked to CONNECT.
      return entry.host.empty() ? Choice{NotUsable{}}
                                : Choice{proxy_url(entry, "http", HTTP_DEFAULT_PORT)};
    case Kind::Socks:
      return entry.host.empty() ? Choice{NotUsable{}}
                                : Choice{proxy_url(entry, "socks5h", SOCKS_DEFAULT_PORT)};
    default:
      // Also reached by a PAC entry inside another PAC's result, which is therefore passed over
      // and cannot start a further run.
      return NotUsable{};
  }
}

// The first usable entry of a PAC's result; direct when none is.
Choice first_of_auto_configuration(const SystemProxyEntry& entry,
                                   const RunAutoConfiguration& run_auto_configuration,
                                   const ProxyLog& log) {
  const std::string source = entry.kind == Kind::AutoConfigurationUrl
                                 ? proxy_without_credentials(entry.auto_configuration)
                                 : std::string("(inline script)");
  // Without an address there is nothing to run, so the next system entry gets its turn; a PAC that
  // was tried and failed goes direct instead.
  if (entry.kind == Kind::AutoConfigurationUrl && entry.auto_configuration.empty()) {
    return NotUsable{};
  }
  // Calling an empty std::function would throw, so a missing callback is turned into an ordinary
  // failure.
  const Result<std::vector<SystemProxyEntry>> result =
      run_auto_configuration ? run_auto_configuration(entry)
                             : Result<std::vector<SystemProxyEntry>>(Failure{"not supported"});
  if (!result) {
    log("proxy auto-configuration " + source + " could not be used (" + result.error() +
        "): going direct");
    return GoDirect{};
  }
  for (const SystemProxyEntry& offered : *result) {
    if (Choice choice = plain_choice(offered); !std::holds_alternative<NotUsable>(choice)) {
      return choice;
    }
  }
  log("proxy auto-configuration " + source + " offers no usable proxy: going direct");
  return GoDirect{};
}

// The colon and bracket tests keep out IPv6 literals, which have no dot either: "intranet" is
// simple, "::1" is not.
bool is_simple_host_name(std::string_view host) {
  return !host.empty() && host.find('.') == std::string_view::npos &&
         host.find(':') == std::string_view::npos && host.front() != '[';
}

// The decimal numbers of "a.b.c" (1 to 4 of them, each 0 to 255), or nothing.
std::optional<std::vector<int>> octets(std::string_view text) {
  std::vector<int> numbers;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    int number = -1;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
    // from_chars stops at the first character that does not fit, so the end is compared as well:
    // "10a" is refused, and so is the empty part in "10..1".
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || number > 255) {
      return std::nullopt;
    }
    numbers.push_back(number);
    if (dot == std::string_view::npos) {
      break;
    }
    text.remove_prefix(dot + 1);
  }
  if (numbers.size() > 4) {
    return std::nullopt;
  }
  return numbers;
}

std::string cidr(std::vector<int> numbers, int bits) {
  numbers.resize(4, 0);
  return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
         std::to_string(numbers[2]) + "." + std::to_string(numbers[3]) + "/" + std::to_string(bits);
}

// One exception in libcurl's terms, or nothing when it has none.
std::optional<std::string> curl_exception(std::string_view pattern) {
  // Has to come before the test for leftover stars at the end, which would refuse it.
  if (pattern == "*") {
    return std::string(pattern);
  }
  // libcurl matches a bare domain against the domain itself and its subdomains, so "*.local" and
  // ".local" both become "local".
  if (pattern.starts_with("*.")) {
    pattern.remove_prefix(2);
  } else if (pattern.starts_with(".")) {
    pattern.remove_prefix(1);
  }
  // Address ranges: "169.254/16" and "10.1.*" are what the settings hold.
  if (const std::size_t slash = pattern.find('/'); slash != std::string_view::npos) {
    const auto numbers = octets(pattern.substr(0, slash));
    int bits = -1;
    const std::string_view mask = pattern.substr(slash + 1);
    const auto [end, error] = std::from_chars(mask.data(), mask.data() + mask.size(), bits);
    if (numbers && error == std::errc() && end == mask.data() + mask.size() && bits >= 0 &&
        bits <= 32) {
      return cidr(*numbers, bits);
    }
    // IPv6 ranges are written as libcurl writes them.
    return pattern.find(':') != std::string_view::npos ? std::optional(std::string(pattern))
                                                       : std::nullopt;
  }
  if (pattern.ends_with(".*")) {
    const auto numbers = octets(pattern.substr(0, pattern.size() - 2));
    // Each octet given counts for 8 bits: "10.1.*" has two, hence /16. Four octets before the star
    // leave no place for it and are refused.
    if (numbers && numbers->size() < 4) {
      return cidr(*numbers, static_cast<int>(numbers->size()) * 8);
    }
    return std::nullopt;
  }
  // "*." is empty once its prefix is gone, and a star elsewhere, as in "intra*", has no
  // counterpart.
  if (pattern.empty() || pattern.find('*') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(pattern);
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view SPACE = " \t";
  const auto first = text.find_first_not_of(SPACE);
  if (first == std::string_view::npos) {
    return {};
  }
  return std::string(text.substr(first, text.find_last_not_of(SPACE) - first + 1));
}

}  // namespace

std::string no_proxy_list(const std::vector<std::string>& exceptions,
                          std::vector<std::string>* left_out) {
  std::string list;
  for (const std::string& raw : exceptions) {
    const std::string pattern = trimmed(raw);
    // Blank exceptions are dropped without being reported in left_out.
    if (pattern.empty()) {
      continue;
    }
    if (const std::optional<std::string> exception = curl_exception(pattern)) {
      list += (list.empty() ? "" : ",") + *exception;
    } else if (left_out != nullptr) {
      left_out->push_back(pattern);
    }
  }
  return list;
}

std::string proxy_without_credentials(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  const std::size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const std::size_t path = url.find_first_of("/?#", authority);
  const std::size_t at = url.substr(0, path).rfind('@');
  if (at == std::string_view::npos || at < authority) {
    return std::string(url);
  }
  return std::string(url.substr(0, authority)) + std::string(url.substr(at + 1));
}

std::optional<ProxySettings> translate_system_proxies(
    std::string_view host, const SystemProxyAnswer& answer,
    const RunAutoConfiguration& run_auto_configuration, const ProxyLog& log) {
  const ProxyLog say = log ? log : [](std::string_view) {};
  // Decided before the entries are looked at, so no PAC is run for such a host.
  if (answer.exclude_simple_hostnames && is_simple_host_name(host)) {
    return std::nullopt;
  }
  Choice choice = NotUsable{};
  for (const SystemProxyEntry& entry : answer.entries) {
    if (entry.kind == Kind::AutoConfigurationUrl || entry.kind == Kind::AutoConfigurationScript) {
      choice = first_of_auto_configuration(entry, run_auto_configuration, say);
    } else {
      choice = plain_choice(entry);
    }
    if (!std::holds_alternative<NotUsable>(choice)) {
      break;
    }
  }
  // Null for both GoDirect and NotUsable.
  const auto* url = std::get_if<std::string>(&choice);
  if (url == nullptr) {
    return std::nullopt;
  }
  std::vector<std::string> left_out;
  ProxySettings proxy{.url = *url, .exceptions = no_proxy_list(answer.exceptions, &left_out)};
  for (const std::string& pattern : left_out) {
    say("proxy exception \"" + pattern + "\" has no equivalent here and is not applied");
  }
  say("proxy from the system settings: " + proxy_without_credentials(proxy.url));
  return proxy;
}

}  // namespace marovane
