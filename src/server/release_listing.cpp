#include "server/release_listing.hpp"

#include <algorithm>

#include "core/release_version.hpp"
#include "server/server_client.hpp"

namespace marovane {
namespace {

constexpr std::string_view DOWNLOADS_PATH = "/api/v1/updates/downloads";

// The value of the platform's member of `holder`'s "artifacts" object, or
// nothing when there is none.
const Json* platform_artifact(const Json& holder, std::string_view platform) {
  if (!holder.is_object()) {
    return nullptr;
  }
  const auto artifacts = holder.find("artifacts");
  if (artifacts == holder.end() || !artifacts->is_object()) {
    return nullptr;
  }
  const auto artifact = artifacts->find(std::string(platform));
  return artifact == artifacts->end() ? nullptr : &*artifact;
}

// The member `name` of `holder` when it is an object that has one and that
// member is a string, else null: the page shows it as a date text, and the
// unsigned listing must not hand it anything else.
Json text_or_null(const Json& holder, const char* name) {
  if (!holder.is_object()) {
    return nullptr;
  }
  const auto found = holder.find(name);
  return found == holder.end() || !found->is_string() ? Json(nullptr) : *found;
}

const std::string* release_version(const Json& holder) {
  const auto version = holder.find("version");
  if (version == holder.end() || !version->is_string() ||
      !is_release_version(version->get_ref<const std::string&>())) {
    return nullptr;
  }
  return &version->get_ref<const std::string&>();
}

}  // namespace

Json ReleaseInfo::to_json() const {
  return Json{{"version", version}, {"published_at", published_at}, {"newest", newest}};
}

std::vector<ReleaseInfo> releases_from_document(const Json& document, std::string_view platform) {
  std::vector<ReleaseInfo> releases;
  if (!document.is_object()) {
    return releases;
  }
  if (const std::string* version = release_version(document)) {
    if (const Json* artifact = platform_artifact(document, platform)) {
      releases.push_back({*version, text_or_null(*artifact, "published_at"), true});
    }
  }
  const auto previous = document.find("previous");
  if (previous == document.end() || !previous->is_array()) {
    return releases;
  }
  for (const Json& entry : *previous) {
    if (!entry.is_object()) {
      continue;
    }
    const std::string* version = release_version(entry);
    if (!version || !platform_artifact(entry, platform)) {
      continue;
    }
    const bool listed = std::any_of(releases.begin(), releases.end(),
                                    [&](const ReleaseInfo& r) { return r.version == *version; });
    if (!listed) {
      releases.push_back({*version, text_or_null(entry, "published_at"), false});
    }
  }
  return releases;
}

std::vector<ReleaseInfo> list_releases(const ServerClient& client) {
  const auto answer = client.get_json(DOWNLOADS_PATH);
  if (!answer || answer->status != 200) {
    return {};
  }
  return releases_from_document(answer->body, client.platform());
}

}  // namespace marovane
