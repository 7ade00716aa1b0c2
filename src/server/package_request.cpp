// The package request.
#include <string>
#include <utility>

#include "server/package_answer.hpp"
#include "server/server_client.hpp"

namespace marovane {
namespace {

constexpr std::string_view AUTHORIZE_PATH = "/api/v1/installer/authorize";
}  // namespace

ServerResult<Package> ServerClient::request_package(
    const AnswerVerifier& verifier, const std::optional<std::string>& chosen_version) const {
  Json members = Json::object();
  // Without a choice the version member is left out altogether, not sent as null.
  if (chosen_version) {
    members["version"] = *chosen_version;
  }
  const ServerResult<Json> answer = signed_exchange(AUTHORIZE_PATH, verifier, members);
  if (!answer) {
    return answer.error();
  }
  // Reached only once signed_exchange has succeeded. The same chosen_version that went into the
  // request is compared with the answer, and a refusal here becomes an untrusted error.
  Result<Package> package = read_package_answer(*answer, platform_, base_url_, chosen_version);
  if (!package) {
    return untrusted(package.error());
  }
  return std::move(*package);
}

}  // namespace marovane
