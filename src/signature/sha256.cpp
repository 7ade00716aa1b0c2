/*
 * Computes SHA-256 through OpenSSL's EVP interface, either in one call or piece by piece. The
 * streaming object keeps its digest context in a heap-held State that its constructor starts; each
 * update feeds that context, and finish reads the result and starts it again. A moved-from object
 * holds no State, so it may only be destroyed or assigned to.
 */
#include "signature/sha256.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/openssl_handles.hpp"

namespace marovane {
namespace {

// The digest functions fail only when memory runs out; there is no sensible
// way on from there.
[[noreturn]] void digest_failed() {
  std::fputs("SHA-256: OpenSSL digest failed\n", stderr);
  std::abort();
}

}  // namespace

struct Sha256::State {
  openssl::MdCtxPtr context{EVP_MD_CTX_new()};

  void start() {
    // A failed allocation in the member initialiser shows up here as a null context.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
      digest_failed();
    }
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) { state_->start(); }
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const unsigned char> bytes) {
  if (EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1) {
    digest_failed();
  }
}

void Sha256::update(std::string_view bytes) {
  update(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length) != 1 ||
      length != digest.size()) {
    digest_failed();
  }
  // A finalised context takes no more data until it is initialised again.
  state_->start();
  return digest;
}

Sha256Digest sha256(std::span<const unsigned char> bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    digest_failed();
  }
  return digest;
}

Sha256Digest sha256(std::string_view bytes) {
  return sha256(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

}  // namespace marovane
