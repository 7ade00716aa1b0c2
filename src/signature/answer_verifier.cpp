/*
 * Turns a PEM key into a verifier and checks parsed answers against it. from_key parses the text,
 * applies the key rules, compares the digest of the key's DER with the pin, and fixes the
 * signature and salt lengths that verify later uses. verify leaves the RSA operation until last,
 * after the issuer claim, envelope, base64, signed form and length have passed.
 */
#include "signature/answer_verifier.hpp"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <climits>
#include <optional>

#include "core/constant_time.hpp"
#include "core/hex.hpp"
#include "core/json_members.hpp"
#include "core/openssl_handles.hpp"
#include "signature/base64.hpp"
#include "signature/canonical_json.hpp"
#include "signature/sha256.hpp"

namespace marovane {
namespace {

constexpr std::string_view SIGNATURE_ALGORITHM = "RSA-PSS-SHA256-v1";
constexpr int SHA256_LENGTH = 32;
constexpr int MAX_MODULUS_BITS = 4096;
// Compared with the modulus rounded up to whole bytes, so 2041 bits is the smallest that passes:
// (2041 + 7) / 8 = 256.
constexpr int MIN_MODULUS_BYTES = 256;
constexpr int MAX_EXPONENT_BITS = 33;  // exponents up to 2^33 - 1

Failure key_failure(std::string_view why) {
  return Failure{"embedded public key: " + std::string(why)};
}

// The OpenSSL error queue is per thread; leave nothing behind for the next
// caller on this thread to trip over.
struct ClearErrorsOnExit {
  ~ClearErrorsOnExit() { ERR_clear_error(); }
};

// Starts from a null pointer so that OpenSSL allocates the number, which the returned handle then
// owns. Null means the parameter could not be read.
openssl::BignumPtr rsa_param(const EVP_PKEY* key, const char* name) {
  BIGNUM* value = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &value) != 1) {
    return nullptr;
  }
  return openssl::BignumPtr(value);
}

// The RSA public key in the PEM text, held to the key rules; or why not.
Result<openssl::PkeyPtr> parse_public_key(std::string_view pem) {
  // BIO_new_mem_buf takes an int length and reads a negative one as "use strlen", which needs a
  // terminator that a string_view may not have.
  if (pem.size() > INT_MAX) {
    return key_failure("the PEM text is too long");
  }
  openssl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) {
    return key_failure("out of memory");
  }
  char* raw_name = nullptr;
  char* raw_header = nullptr;
  unsigned char* raw_data = nullptr;
  long length = 0;
  const int read = PEM_read_bio(bio.get(), &raw_name, &raw_header, &raw_data, &length);
  // Wrapped before the result is checked, so the buffers are released on every return below.
  const openssl::MemoryPtr<char> name(raw_name);
  const openssl::MemoryPtr<char> header(raw_header);
  const openssl::MemoryPtr<unsigned char> data(raw_data);
  if (read != 1) {
    return key_failure("no PEM block");
  }
  if (std::string_view(name.get()) != "PUBLIC KEY") {
    return key_failure("the PEM block is not a public key");
  }
  if (header && header.get()[0] != '\0') {
    return key_failure("the PEM block has headers");
  }
  // d2i_PUBKEY moves this pointer past what it consumed. Using a copy leaves the owned pointer
  // intact for freeing and lets the check below find trailing bytes.
  const unsigned char* cursor = data.get();
  openssl::PkeyPtr key(d2i_PUBKEY(nullptr, &cursor, length));
  if (!key) {
    return key_failure("the DER is not a SubjectPublicKeyInfo");
  }
  if (cursor != data.get() + length) {
    return key_failure("the DER has bytes after the SubjectPublicKeyInfo");
  }
  // A key restricted to PSS has its own identifier, EVP_PKEY_RSA_PSS, and is refused here.
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    return key_failure("the key is not an rsaEncryption key");
  }
  const openssl::BignumPtr modulus = rsa_param(key.get(), OSSL_PKEY_PARAM_RSA_N);
  const openssl::BignumPtr exponent = rsa_param(key.get(), OSSL_PKEY_PARAM_RSA_E);
  if (!modulus || !exponent) {
    return key_failure("the RSA key has no modulus or exponent");
  }
  if (BN_is_negative(modulus.get()) || BN_is_zero(modulus.get())) {
    return key_failure("the modulus is not positive");
  }
  if (BN_num_bits(modulus.get()) > MAX_MODULUS_BITS) {
    return key_failure("the modulus is longer than 4096 bits");
  }
  if (!BN_is_odd(modulus.get())) {
    return key_failure("the modulus is even");
  }
  // BN_num_bits ignores the sign, hence the separate negative test. Fewer than 2 bits means 0 or
  // 1; with the parity test that follows, 3 is the smallest exponent accepted.
  if (BN_is_negative(exponent.get()) || BN_num_bits(exponent.get()) < 2 ||
      BN_num_bits(exponent.get()) > MAX_EXPONENT_BITS) {
    return key_failure("the public exponent is outside 2 to 8589934591");
  }
  if (!BN_is_odd(exponent.get())) {
    return key_failure("the public exponent is even");
  }
  return key;
}

// DER SubjectPublicKeyInfo of the key.
std::optional<std::string> spki_der(EVP_PKEY* key) {
  unsigned char* raw = nullptr;
  const int length = i2d_PUBKEY(key, &raw);
  const openssl::MemoryPtr<unsigned char> der(raw);
  if (length <= 0) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(der.get()), static_cast<std::size_t>(length));
}

// The number must be stored as an integer: 1.0 is a float and true is a boolean, so both are
// refused.
bool is_integer_one(const Json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() == 1;
  }
  return value.is_number_integer() && value.get<std::int64_t>() == 1;
}

}  // namespace

struct AnswerVerifier::Key {
  openssl::PkeyPtr key;
  std::size_t modulus_bytes;  // k: the length every signature must have
  int salt_length;            // emLen - hLen - 2, the largest salt the key allows
};

AnswerVerifier::AnswerVerifier(std::unique_ptr<const Key> key, std::string key_sha256,
                               std::string environment)
    : key_(std::move(key)),
      key_sha256_(std::move(key_sha256)),
      environment_(std::move(environment)) {}

// Defined here, where Key is complete, because the unique_ptr member must be able to delete it.
AnswerVerifier::~AnswerVerifier() = default;

Result<std::shared_ptr<const AnswerVerifier>> AnswerVerifier::from_key(
    std::string_view pem, std::string_view pinned_sha256, std::string_view environment) {
  const ClearErrorsOnExit clear_errors;
  Result<openssl::PkeyPtr> parsed = parse_public_key(pem);
  if (!parsed) {
    return Failure{parsed.error()};
  }
  openssl::PkeyPtr key = std::move(parsed).value();
  const int modulus_bits = EVP_PKEY_get_bits(key.get());
  const int modulus_bytes = (modulus_bits + 7) / 8;
  if (modulus_bytes < MIN_MODULUS_BYTES) {
    return Failure{"embedded public key is shorter than 2048 bits"};
  }
  const std::optional<std::string> der = spki_der(key.get());
  if (!der) {
    return key_failure("the key cannot be written as DER");
  }
  // The digest covers the DER written back from the parsed key, so line breaks in the PEM do not
  // affect it. The pin must be lowercase to match.
  std::string digest = hex_lower(sha256(*der));
  if (!constant_time_eq(digest, pinned_sha256)) {
    return Failure{"embedded public key does not match its pinned SHA-256"};
  }
  // PSS encodes into one bit less than the modulus. For 2048 bits, em_bits is 2047, em_length 256
  // and the salt 256 - 32 - 2 = 222. For 2041 bits the signature is still 256 bytes, but em_bits
  // is 2040, em_length 255 and the salt 221.
  const int em_bits = modulus_bits - 1;
  const int em_length = (em_bits + 7) / 8;
  auto held = std::make_unique<const Key>(
      Key{std::move(key), static_cast<std::size_t>(modulus_bytes), em_length - SHA256_LENGTH - 2});
  return std::shared_ptr<const AnswerVerifier>(
      new AnswerVerifier(std::move(held), std::move(digest), std::string(environment)));
}

Status AnswerVerifier::verify(const Json& answer) const {
  if (!answer.is_object()) {
    return Failure{"the answer is not an object"};
  }
  const auto issuer = answer.find("issuer");
  if (issuer == answer.end() || !issuer->is_object()) {
    return Failure{"the answer has no issuer claim"};
  }
  const std::string* claimed_environment = string_member(*issuer, "environment");
  const std::string* claimed_key = string_member(*issuer, "signing_key_sha256");
  const bool environment_matches =
      (claimed_environment ? *claimed_environment : std::string()) == environment_;
  // Both claims are compared before either result is used, and one message covers both, so the
  // failure does not tell which claim differed.
  const bool key_matches =
      constant_time_eq(claimed_key ? *claimed_key : std::string_view(), key_sha256_);
  if (!environment_matches || !key_matches) {
    return Failure{"the answer belongs to another issuer"};
  }

  const std::string* algorithm = string_member(answer, "sig_alg");
  const auto version = answer.find("sig_version");
  const std::string* signature_text = string_member(answer, "signature");
  if (!algorithm || *algorithm != SIGNATURE_ALGORITHM || version == answer.end() ||
      !is_integer_one(*version) || !signature_text || signature_text->empty()) {
    return Failure{"the answer lacks a valid signature"};
  }
  const std::optional<std::string> signature = decode_base64_strict(*signature_text);
  if (!signature) {
    return Failure{"the signature is not base64"};
  }
  // Built before the length check so that a floating-point number is reported ahead of a wrong
  // signature length.
  const Result<std::string> form = signed_form(answer);
  if (!form) {
    return Failure{form.error()};
  }
  // OpenSSL takes any byte string as a signature value; only an empty one
  // (which strict base64 of a non-empty text never gives) is not one.
  if (signature->empty()) {
    return Failure{"malformed signature"};
  }
  // A signature must be exactly k bytes long; check before any arithmetic.
  // A value not below the modulus is refused by the RSA operation itself.
  if (signature->size() != key_->modulus_bytes) {
    return Failure{"signature verification failed"};
  }

  const ClearErrorsOnExit clear_errors;
  const Failure verification_failed{"signature verification failed"};
  openssl::MdCtxPtr context(EVP_MD_CTX_new());
  EVP_PKEY_CTX* key_context = nullptr;  // owned by `context`
  if (!context || EVP_DigestVerifyInit(context.get(), &key_context, EVP_sha256(), nullptr,
                                       key_->key.get()) != 1) {
    return verification_failed;
  }
  // These settings need the key context that EVP_DigestVerifyInit has just set. The explicit salt
  // length is enforced: with a 2048-bit key, a signature made with a 32-byte salt fails even if
  // the key is right.
  if (EVP_PKEY_CTX_set_rsa_padding(key_context, RSA_PKCS1_PSS_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(key_context, EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set_rsa_pss_saltlen(key_context, key_->salt_length) != 1) {
    return verification_failed;
  }
  const int verified = EVP_DigestVerify(
      context.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
      reinterpret_cast<const unsigned char*>(form->data()), form->size());
  // EVP_DigestVerify returns 0 for a mismatch and may return a negative value for other errors, so
  // only 1 counts as success.
  if (verified != 1) {
    return verification_failed;
  }
  return Ok{};
}

}  // namespace marovane
