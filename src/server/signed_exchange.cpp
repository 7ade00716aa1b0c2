// The signed exchange and the checks every signed answer passes.
#include "core/constants.hpp"
#include "server/server_client.hpp"
#include "signature/answer_verifier.hpp"

namespace marovane {

Status check_answer(const Json& answer, std::string_view nonce, std::int64_t now,
                    const AnswerVerifier& verifier) {
  // The order decides the reason reported: a wrong nonce or clock is named even when the signature
  // would fail too.
  if (auto reason = check_nonce_and_clock(answer, nonce, now)) {
    return Failure{std::move(*reason)};
  }
  return verifier.verify(answer);
}

ServerResult<Json> ServerClient::signed_exchange(std::string_view path,
                                                 const AnswerVerifier& verifier,
                                                 const Json& extra_members) const {
  auto nonce = new_nonce();
  if (!nonce) {
    return network_error();  // no request without a fresh nonce
  }
  // The extra members go in first, so one called "nonce" is overwritten by the fresh nonce and
  // cannot replace it.
  Json body = extra_members;
  body["installer_version"] = INSTALLER_VERSION;
  body["nonce"] = *nonce;
  body["platform"] = platform_;
  auto exchanged = post_json(path, body);
  if (!exchanged) {
    return exchanged.error();
  }
  // Judged before the body is looked at: a 404 gives Unavailable whatever its body holds.
  if (exchanged->status != 200) {
    return server_error_for_status(exchanged->status);
  }
  // The clock is read after the answer has arrived, so its journey back counts towards the allowed
  // difference.
  if (const Status checked = check_answer(exchanged->body, *nonce, unix_now(), verifier);
      !checked) {
    return untrusted(checked.error());
  }
  return std::move(exchanged->body);
}

}  // namespace marovane
