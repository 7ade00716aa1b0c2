// The server's TLS side: its certificate and key, a second certificate from
// the same CA whose key nobody pins, and the per-connection callbacks that
// pick the certificate and the protocol versions from the current faults.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "core/openssl_handles.hpp"
#include "core/result.hpp"
#include "faults.hpp"

namespace marovane::release_server {

struct TlsPaths {
  std::string cert;    // server certificate (PEM)
  std::string key;     // its private key (PEM)
  std::string ca;      // the CA certificate that signed it (PEM)
  std::string ca_key;  // the CA's private key (PEM), to sign the unpinned certificate
};

// Immutable after load(); the callbacks run on the server's worker threads and
// only read it and the FaultState (which locks itself).
class TlsIdentity {
 public:
  static Result<std::unique_ptr<TlsIdentity>> load(const TlsPaths& paths, const FaultState& faults);

  // Sets up a server context: certificate, key, no session resumption (so a
  // changed certificate fault takes effect on the next connection), and the
  // callbacks. Returns false when the certificate or key is refused.
  bool setup(SSL_CTX& ctx) const;

 private:
  TlsIdentity(const FaultState& faults) : faults_(faults) {}
  static int on_client_hello(SSL* ssl, int* alert, void* self);
  static int on_certificate(SSL* ssl, void* self);

  const FaultState& faults_;
  TlsPaths paths_;
  openssl::X509Ptr unpinned_cert_;
  openssl::PkeyPtr unpinned_key_;
};

}  // namespace marovane::release_server
