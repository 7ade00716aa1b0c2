// One TLS handshake with the release server, to see what it offers.
#pragma once

#include <string>

#include "core/result.hpp"

namespace marovane::e2e {

struct TlsProbeResult {
  std::string protocol;          // "TLSv1.3", "TLSv1.1", ...
  std::string leaf_spki_sha256;  // hex SHA-256 of the leaf certificate's SubjectPublicKeyInfo
  int leaf_valid_days = 0;       // from the leaf's notBefore to its notAfter, rounded up
};

// Connects to 127.0.0.1:port and completes a handshake that trusts only
// ca_file and checks the name 127.0.0.1. With legacy, the client offers only
// TLS 1.1 at security level 0; otherwise TLS 1.2 and later.
Result<TlsProbeResult> tls_probe(int port, const std::string& ca_file, bool legacy);

}  // namespace marovane::e2e
