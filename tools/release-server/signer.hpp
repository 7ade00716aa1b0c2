// The release server's signing key: RSASSA-PSS with SHA-256 and MGF1-SHA-256
// over the bytes it is given, the signature written as standard base64.
//
// A Signer is immutable once made and may sign from any number of threads at
// once (each call makes its own OpenSSL context).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/openssl_handles.hpp"
#include "core/result.hpp"

namespace marovane::release_server {

class Signer {
 public:
  // Reads a PEM private key (RSA).
  static Result<Signer> from_pem_file(const std::string& path);
  // A fresh RSA key of the given size, for answers signed with a key nobody pins.
  static Result<Signer> generate(int bits);

  // hex_lower of the SHA-256 of the public key's DER SubjectPublicKeyInfo.
  const std::string& key_sha256() const { return key_sha256_; }

  // Salt length -1 means the largest the key allows (emLen - hLen - 2).
  Result<std::string> sign_base64(std::string_view message, int salt_length = -1) const;

  Signer(openssl::PkeyPtr key, std::string key_sha256)
      : key_(std::move(key)), key_sha256_(std::move(key_sha256)) {}

 private:
  openssl::PkeyPtr key_;
  std::string key_sha256_;
};

}  // namespace marovane::release_server
