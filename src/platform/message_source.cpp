/*
 * Reduces a URL, or an origin given in parts, to the same lower-case text, so that plain string
 * equality decides whether a page message is accepted.
 */
#include "platform/message_source.hpp"

#include "core/ascii.hpp"

namespace marovane::platform {

std::string url_origin(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) {
    return {};
  }
  std::string_view authority = url.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.empty()) {
    return {};
  }
  return ascii_lowercase(url.substr(0, scheme_end + 3)) + ascii_lowercase(authority);
}

std::string origin_text(std::string_view scheme, std::string_view host, long port) {
  if (scheme.empty() || host.empty()) {
    return {};
  }
  std::string origin = ascii_lowercase(scheme) + "://" + ascii_lowercase(host);
  if (port != 0) {
    origin += ":" + std::to_string(port);
  }
  return origin;
}

bool accepts_page_message(const MessageSource& source, std::string_view start_url) {
  const std::string expected = url_origin(start_url);
  // A start URL without an origin gives an empty text, which would equal an empty source origin;
  // the emptiness test refuses that match.
  return source.main_frame && !expected.empty() && source.origin == expected;
}

}  // namespace marovane::platform
