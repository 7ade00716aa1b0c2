// The handler of the installer's own URL scheme: answers every request from the
// embedded asset table.
#pragma once

#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace marovane {

// Sent with every page file; keeps the page to its own scripts and away from
// the network.
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; connect-src 'none'; object-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

// One answer. Every view points into the asset table or constant text, so
// the answer stays valid for the life of the process.
struct AssetResponse {
  int status = 404;
  // In the order they are to be sent; empty for a 404.
  std::vector<std::pair<std::string_view, std::string_view>> headers;
  std::span<const unsigned char> body;  // empty for a 404
};

// The path part of a URL: after the scheme and authority, up to the query or
// fragment; "/" when there is none. Text without "://" is taken as a path.
std::string_view url_path(std::string_view url);

// Answers a request on the scheme from its URL alone (method, host, query and
// headers are not looked at): the leading slashes of the path are removed,
// nothing left means "index.html", and the rest must equal an asset's path
// byte for byte (no decoding, case folding or dot-segment handling). A match
// is 200 with Content-Type, Content-Security-Policy and X-Content-Type-Options
// in that order; anything else is a bare 404. Any thread; no allocation
// beyond the header list.
AssetResponse serve_asset(std::string_view url);

}  // namespace marovane
