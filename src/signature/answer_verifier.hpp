// The verifier of the release server's signed answers.
//
// An answer is accepted only if its issuer claim names this build's server
// environment and signing key, its envelope says "RSA-PSS-SHA256-v1" version
// 1, and its signature is an RSASSA-PSS signature (SHA-256, MGF1-SHA-256, the
// largest salt the key allows) by the embedded key over the answer's signed
// form (canonical_json.hpp).
//
// Built once at start and never changed; shared through
// std::shared_ptr<const AnswerVerifier>. verify() may run on any number of
// threads at once without locking: it only reads the key, and each call makes
// its own OpenSSL contexts.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "core/result.hpp"

namespace marovane {

class AnswerVerifier {
 public:
  // The verifier of one key: `pem` is a "PUBLIC KEY" PEM block holding a DER
  // SubjectPublicKeyInfo of an rsaEncryption key, `pinned_sha256` the lowercase
  // hex SHA-256 of that DER, `environment` the server environment whose answers
  // are accepted. Fails with
  //   "embedded public key: {why}" when the text is not such a key or the key
  //     breaks the RSA key rules (modulus over 4096 bits or even; exponent
  //     outside 2 to 2^33-1 or even),
  //   "embedded public key is shorter than 2048 bits" when the modulus has
  //     fewer than 256 bytes,
  //   "embedded public key does not match its pinned SHA-256".
  // The start sequence makes the installer's verifier from its settings (the
  // build's embedded key) and shows a failure as
  // "This installer is damaged: {error}".
  static Result<std::shared_ptr<const AnswerVerifier>> from_key(std::string_view pem,
                                                                std::string_view pinned_sha256,
                                                                std::string_view environment);

  ~AnswerVerifier();
  AnswerVerifier(const AnswerVerifier&) = delete;
  AnswerVerifier& operator=(const AnswerVerifier&) = delete;

  // Checks one whole parsed answer. Fails with the first of these that
  // applies, in this order, and never with any of the answer's data:
  //   "the answer is not an object"
  //   "the answer has no issuer claim"
  //   "the answer belongs to another issuer"
  //   "the answer lacks a valid signature"
  //   "the signature is not base64"
  //   "a signed answer carries a floating-point number"
  //   "malformed signature"
  //   "signature verification failed"
  // No side effects, no log line, no state kept between calls.
  Status verify(const Json& answer) const;

  // hex_lower of the SHA-256 of the key's DER SubjectPublicKeyInfo.
  const std::string& key_sha256() const { return key_sha256_; }
  const std::string& environment() const { return environment_; }

 private:
  struct Key;
  AnswerVerifier(std::unique_ptr<const Key> key, std::string key_sha256, std::string environment);

  const std::unique_ptr<const Key> key_;
  const std::string key_sha256_;
  const std::string environment_;
};

}  // namespace marovane
