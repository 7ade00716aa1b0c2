// Which page messages a web view host passes on: only those its web view says
// come from the main frame of the start page's origin. Both WebKit hosts ask
// here, so that they cannot differ.
#pragma once

#include <string>
#include <string_view>

namespace marovane::platform {

// Where the web view says a posted message came from.
struct MessageSource {
  bool main_frame = false;
  std::string origin;  // the frame's origin, as url_origin writes it
};

// "scheme://authority" of an absolute URL in lower case, without its path,
// query or fragment; empty when the URL has no "scheme://" or no authority.
// User information and a port stay, so that a URL with either never matches
// an origin without them.
std::string url_origin(std::string_view url);

// The same text for an origin given in parts, as a web view reports one (port
// 0 for none or the scheme's default).
std::string origin_text(std::string_view scheme, std::string_view host, long port);

// True only for a message from the main frame whose origin is the start URL's.
bool accepts_page_message(const MessageSource& source, std::string_view start_url);

}  // namespace marovane::platform
