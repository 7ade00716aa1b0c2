// The releases the server offers for this platform, as the page receives them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace marovane {

class ServerClient;

// One offered release.
struct ReleaseInfo {
  std::string version;  // passes is_release_version
  Json published_at;    // copied unchanged from the document; null when absent
  bool newest = false;  // taken from the document's top level

  // {"newest":…,"published_at":…,"version":…}
  Json to_json() const;
};

// The releases a downloads document offers for `platform`, in order: the
// newest (when its version is well formed and it has a package for the
// platform), then the entries of "previous" in the document's order, each
// left out when its version is not a string passing is_release_version, it
// has no package for the platform, or its version is already listed. Never
// fails: anything that is not the expected document gives fewer releases.
std::vector<ReleaseInfo> releases_from_document(const Json& document, std::string_view platform);

// GETs the downloads document through the client and lists its releases.
// Any failure (no answer, a status other than 200, a body that is not JSON or
// longer than the reading limit) gives the empty list. Worker threads only.
std::vector<ReleaseInfo> list_releases(const ServerClient& client);

}  // namespace marovane
