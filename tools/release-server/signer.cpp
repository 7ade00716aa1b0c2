/*
 * Loads or generates an RSA key and signs messages with it. Both factories end in make, which
 * refuses other key types and computes the key's fingerprint once, so signing only reads the
 * finished object. OpenSSL failures come back as a Failure whose text is taken from the error
 * queue.
 */
#include "signer.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstdio>
#include <vector>

#include "core/hex.hpp"

namespace marovane::release_server {
namespace {

// Reports the oldest queued error, usually the root cause, and drops the rest so that a later
// failure on this thread does not report them.
std::string openssl_error(std::string_view what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  char text[256] = "unknown error";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

Result<std::string> spki_sha256(EVP_PKEY* key) {
  unsigned char* raw_der = nullptr;
  int length = i2d_PUBKEY(key, &raw_der);
  // i2d_PUBKEY allocated the buffer because raw_der was null; the handle takes it before the
  // length check so each return frees it.
  const openssl::MemoryPtr<unsigned char> der(raw_der);
  if (length <= 0) return Failure{openssl_error("encoding the public key")};
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der.get(), static_cast<size_t>(length), digest);
  return hex_lower(std::span<const unsigned char>(digest, sizeof digest));
}

Result<Signer> make(openssl::PkeyPtr key) {
  // Keys restricted to RSA-PSS have an id of their own and are refused here too.
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return Failure{"the signing key is not RSA"};
  auto sha = spki_sha256(key.get());
  if (!sha) return Failure{sha.error()};
  return Signer(std::move(key), std::move(*sha));
}

}  // namespace

Result<Signer> Signer::from_pem_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return Failure{"cannot open the signing key " + path};
  openssl::PkeyPtr key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  if (!key) return Failure{openssl_error("reading the signing key " + path)};
  return make(std::move(key));
}

Result<Signer> Signer::generate(int bits) {
  openssl::PkeyPtr key(EVP_RSA_gen(static_cast<unsigned>(bits)));
  if (!key) return Failure{openssl_error("generating an RSA key")};
  return make(std::move(key));
}

Result<std::string> Signer::sign_base64(std::string_view message, int salt_length) const {
  openssl::MdCtxPtr md(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;  // owned by md
  if (!md || EVP_DigestSignInit(md.get(), &pctx, EVP_sha256(), nullptr, key_.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, salt_length < 0 ? RSA_PSS_SALTLEN_MAX : salt_length) !=
          1) {
    return Failure{openssl_error("preparing the signature")};
  }
  size_t length = 0;
  auto data = reinterpret_cast<const unsigned char*>(message.data());
  // With a null buffer this only asks for the largest signature size; the second call signs and
  // stores the real length.
  if (EVP_DigestSign(md.get(), nullptr, &length, data, message.size()) != 1) {
    return Failure{openssl_error("signing")};
  }
  std::vector<unsigned char> signature(length);
  if (EVP_DigestSign(md.get(), signature.data(), &length, data, message.size()) != 1) {
    return Failure{openssl_error("signing")};
  }
  // Four characters per started group of three bytes: 256 bytes give 4 * 86 = 344. EVP_EncodeBlock
  // also writes a NUL, which falls on the string's own terminator.
  std::string text(4 * ((length + 2) / 3), '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), signature.data(),
                                static_cast<int>(length));
  text.resize(static_cast<size_t>(written));
  return text;
}

}  // namespace marovane::release_server
