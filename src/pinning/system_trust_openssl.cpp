/*
 * Judges a server's chain in a verification run of its own, apart from the handshake that
 * delivered it. The first certificate becomes the leaf, the others become possible links, and
 * X509_verify_cert looks for a path from the leaf to an anchor in the store. Purpose and host must
 * be set on the context before that call, which reads them from there.
 */
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <string>

#include "core/openssl_handles.hpp"
#include "pinning/system_trust.hpp"

namespace marovane {
namespace {

Status refused(std::string_view reason) {
  return Failure{std::string(UNTRUSTED_SERVER_CERTIFICATE) + ": " + std::string(reason)};
}

}  // namespace

Status system_trust_accepts(const CertificateChain& chain, std::string_view host) {
  if (chain.empty()) {
    return refused("no certificate");
  }
  // A fresh store with OpenSSL's default paths only, whatever the HTTP
  // library may have loaded.
  openssl::X509StorePtr store(X509_STORE_new());
  if (!store || X509_STORE_set_default_paths(store.get()) != 1) {
    return refused("the system's trust anchors could not be loaded");
  }
  openssl::X509Ptr leaf;
  openssl::CertificateStackPtr untrusted(sk_X509_new_null());
  if (!untrusted) {
    return refused("out of memory");
  }
  for (const std::vector<unsigned char>& der : chain) {
    const unsigned char* cursor = der.data();
    openssl::X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    if (!certificate) {
      return refused("unreadable certificate");
    }
    if (!leaf) {
      leaf = std::move(certificate);
      continue;
    }
    // Certificates in this stack serve only as links: a root sent by the server does not become an
    // anchor.
    if (sk_X509_push(untrusted.get(), certificate.get()) == 0) {
      return refused("out of memory");
    }
    (void)certificate.release();  // the stack owns it now
  }

  // The context borrows the store, leaf and stack. Being declared after them, it is destroyed
  // first.
  openssl::X509StoreCtxPtr context(X509_STORE_CTX_new());
  if (!context ||
      X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), untrusted.get()) != 1 ||
      X509_STORE_CTX_set_default(context.get(), "ssl_server") != 1) {
    return refused("the check could not be set up");
  }
  const std::string name(host);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1 &&
      X509_VERIFY_PARAM_set1_host(param, name.data(), name.size()) != 1) {
    return refused("the check could not be set up");
  }
  if (X509_verify_cert(context.get()) != 1) {
    return refused(X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get())));
  }
  return Ok{};
}

}  // namespace marovane
