/*
 * Runs the signed exchange at the preflight address and passes on only its error; the content of
 * an accepted answer is dropped.
 */
#include "server/preflight.hpp"

namespace marovane {
namespace {

constexpr std::string_view PREFLIGHT_PATH = "/api/v1/installer/preflight";

}  // namespace

std::optional<ServerError> preflight_exchange(const ServerClient& client,
                                              const AnswerVerifier& verifier) {
  if (const ServerResult<Json> answer = client.signed_exchange(PREFLIGHT_PATH, verifier); !answer) {
    return answer.error();
  }
  return std::nullopt;
}

}  // namespace marovane
