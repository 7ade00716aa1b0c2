// Owning handles for the OpenSSL objects this unit uses: each one is freed by
// its own OpenSSL function on every path. Private to src/signature.
#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace marovane::openssl {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* handle) const {
    Free(handle);
  }
};

using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;

// Memory OpenSSL allocated for us (OPENSSL_malloc), such as PEM fields or DER
// written by i2d_*.
struct FreeMemory {
  void operator()(void* memory) const { OPENSSL_free(memory); }
};
template <typename T>
using MemoryPtr = std::unique_ptr<T, FreeMemory>;

}  // namespace marovane::openssl
