// The system's trust decision on a TLS server's certificate chain: whether the
// user's system trusts it, roots added by an administrator included, and
// whether it is valid for the host. The pin check comes after it and is ours.
#pragma once

#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace marovane {

// The start of every refusal's text; the system's reason follows ": ".
inline constexpr std::string_view UNTRUSTED_SERVER_CERTIFICATE =
    "the server certificate is not trusted";

// The chain as the server sent it, in DER, its own certificate first.
using CertificateChain = std::vector<std::vector<unsigned char>>;

// Whether the system trusts the chain for a TLS server named host (a DNS name
// or an IP literal without brackets): anchored in the system's trust store,
// valid now, for server authentication, and issued for host. Fails with
// "the server certificate is not trusted: {reason}". Any thread except the
// main one (the system may fetch intermediates or revocation answers).
//
// Bodies: system_trust_openssl.cpp (OpenSSL's default verify paths, so that
// SSL_CERT_FILE and SSL_CERT_DIR choose the anchors) and system_trust_apple.cpp
// (the Security framework's evaluation with an SSL policy).
Status system_trust_accepts(const CertificateChain& chain, std::string_view host);

}  // namespace marovane
