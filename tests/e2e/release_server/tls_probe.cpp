/*
 * Runs a single TLS client handshake against a loopback port and reports the negotiated protocol,
 * a hash of the server's public key and the certificate's lifetime. Trust, protocol limits and the
 * expected address are all set before the handshake, so a result exists only when the chain and
 * the address both verified.
 */
#include "tls_probe.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "core/hex.hpp"

namespace marovane::e2e {

Result<TlsProbeResult> tls_probe(int port, const std::string& ca_file, bool legacy) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()),
                                                        SSL_CTX_free);
  SSL_CTX_load_verify_locations(ctx.get(), ca_file.c_str(), nullptr);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  if (legacy) {
    // OpenSSL refuses TLS 1.1 at higher security levels, so the version limits alone would not let
    // this handshake run.
    SSL_CTX_set_security_level(ctx.get(), 0);
    SSL_CTX_set_cipher_list(ctx.get(), "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_1_VERSION);
    SSL_CTX_set_max_proto_version(ctx.get(), TLS1_1_VERSION);
  } else {
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  }
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return Failure{"cannot connect"};
  }
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
  SSL_set_fd(ssl.get(), fd);
  X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), "127.0.0.1");
  int connected = SSL_connect(ssl.get());
  Result<TlsProbeResult> result = Failure{"handshake failed"};
  if (connected == 1) {
    TlsProbeResult probe;
    probe.protocol = SSL_get_version(ssl.get());
    // The get0 call lends the certificate without adding a reference, so it is not freed here and
    // must not outlive ssl.
    X509* leaf = SSL_get0_peer_certificate(ssl.get());
    unsigned char* der = nullptr;
    int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(leaf), &der);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, static_cast<size_t>(length), digest);
    OPENSSL_free(der);
    probe.leaf_spki_sha256 = hex_lower(std::span<const unsigned char>(digest, sizeof digest));
    int days = 0;
    int seconds = 0;
    if (ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(leaf), X509_get0_notAfter(leaf)) == 1) {
      // A part day counts as a whole one: 89 days and 86399 seconds gives 90, exactly 90 days
      // stays 90.
      probe.leaf_valid_days = days + (seconds > 0 ? 1 : 0);
    }
    result = probe;
    SSL_shutdown(ssl.get());
  }
  ERR_clear_error();
  close(fd);
  return result;
}

}  // namespace marovane::e2e
