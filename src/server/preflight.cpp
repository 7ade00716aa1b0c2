#include "server/preflight.hpp"

#include "core/constants.hpp"
#include "signature/answer_verifier.hpp"

namespace marovane {
namespace {

constexpr std::string_view PREFLIGHT_PATH = "/api/v1/installer/preflight";

}  // namespace

std::optional<ServerError> preflight_exchange(const ServerClient& client,
                                              const AnswerVerifier& verifier) {
  auto nonce = new_nonce();
  if (!nonce) {
    return network_error();  // no request without a fresh nonce
  }
  const Json body = {
      {"installer_version", INSTALLER_VERSION}, {"nonce", *nonce}, {"platform", client.platform()}};
  auto exchanged = client.post_json(PREFLIGHT_PATH, body);
  if (!exchanged) {
    return exchanged.error();
  }
  if (exchanged->status != 200) {
    return server_error_for_status(exchanged->status);
  }
  if (const Status checked = check_answer(exchanged->body, *nonce, unix_now(), verifier);
      !checked) {
    return untrusted(checked.error());
  }
  return std::nullopt;
}

}  // namespace marovane
