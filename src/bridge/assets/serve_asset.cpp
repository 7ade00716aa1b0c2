/*
 * Answers a page request from the embedded assets: url_path reduces the URL to its path, which
 * serve_asset then looks up by a linear search of the table.
 */
#include "bridge/assets/serve_asset.hpp"

#include <algorithm>

#include "bridge/assets/asset_table.hpp"

namespace marovane {

std::string_view url_path(std::string_view url) {
  std::string_view rest = url;
  if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
    auto authority_end = rest.find_first_of("/?#");
    rest.remove_prefix(authority_end == std::string_view::npos ? rest.size() : authority_end);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string_view("/") : rest;
}

AssetResponse serve_asset(std::string_view url) {
  std::string_view path = url_path(url);
  // An empty or all-slash path gives npos, which min limits to the length, since remove_prefix
  // must not go past the end.
  path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
  if (path.empty()) {
    path = "index.html";
  }
  for (const Asset& asset : asset_table()) {
    if (asset.path == path) {
      return AssetResponse{200,
                           {{"Content-Type", asset.mime},
                            {"Content-Security-Policy", CONTENT_SECURITY_POLICY},
                            {"X-Content-Type-Options", "nosniff"}},
                           asset.body};
    }
  }
  return AssetResponse{};
}

}  // namespace marovane
