/*
 * Prepares the server's TLS context and chooses, for each connection, what the client gets to see.
 * load reads the CA and has it sign a second certificate with a fresh key; setup then installs the
 * regular certificate and two callbacks. During a handshake the callbacks read the current faults
 * and change only that connection's SSL object. The identity and the FaultState it refers to must
 * outlive every context that was set up.
 */
#include "tls_identity.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace marovane::release_server {
namespace {

// One PEM object read from a file by the given OpenSSL reader; null when the
// file cannot be opened or holds no such object.
template <typename Handle, auto Read>
Handle read_pem(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  Handle object(Read(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  return object;
}

// Builds the extension from OpenSSL's configuration syntax, such as "CA:FALSE", and appends it
// (-1). X509_add_ext stores a copy, so the handle still frees its own.
bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  const openssl::X509ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

// A certificate for 127.0.0.1 and localhost with a fresh key, signed by the CA:
// trusted like the real one, but its key matches no pin.
Result<std::pair<openssl::X509Ptr, openssl::PkeyPtr>> make_unpinned(X509* ca, EVP_PKEY* ca_key) {
  openssl::PkeyPtr key(EVP_RSA_gen(2048));
  openssl::X509Ptr cert(X509_new());
  if (!key || !cert) return Failure{"cannot make the unpinned key"};
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the serial below 2^127, so its DER form needs no leading zero byte
  // and stays within 16 bytes.
  serial[0] &= 0x7f;
  const openssl::BignumPtr number(BN_bin2bn(serial, sizeof serial, nullptr));
  BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert.get()));
  const openssl::X509NamePtr name(X509_NAME_new());
  X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Version 2 is the encoding of X.509 v3, which extensions require. The start lies an hour back
  // to tolerate clocks that run behind, and the certificate lasts 30 days from now. Signing comes
  // last because the signature covers all the other fields; X509_sign returns the signature's
  // size, hence the > 0.
  bool ok = X509_set_version(cert.get(), 2) == 1 &&
            X509_set_subject_name(cert.get(), name.get()) == 1 &&
            X509_set_issuer_name(cert.get(), X509_get_subject_name(ca)) == 1 &&
            X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) &&
            X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600) &&
            X509_set_pubkey(cert.get(), key.get()) == 1 &&
            add_extension(cert.get(), ca, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
            add_extension(cert.get(), ca, NID_basic_constraints, "CA:FALSE") &&
            add_extension(cert.get(), ca, NID_ext_key_usage, "serverAuth") &&
            X509_sign(cert.get(), ca_key, EVP_sha256()) > 0;
  if (!ok) {
    ERR_clear_error();
    return Failure{"cannot sign the unpinned certificate"};
  }
  return std::pair{std::move(cert), std::move(key)};
}

}  // namespace

Result<std::unique_ptr<TlsIdentity>> TlsIdentity::load(const TlsPaths& paths,
                                                       const FaultState& faults) {
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<TlsIdentity> identity(new TlsIdentity(faults));
  identity->paths_ = paths;
  auto ca = read_pem<openssl::X509Ptr, PEM_read_X509>(paths.ca);
  auto ca_key = read_pem<openssl::PkeyPtr, PEM_read_PrivateKey>(paths.ca_key);
  if (!ca || !ca_key) {
    ERR_clear_error();
    return Failure{"cannot read the CA certificate " + paths.ca + " or its key " + paths.ca_key};
  }
  // The CA certificate and key are needed only for this call and are released when load returns;
  // the identity keeps just the new pair.
  auto unpinned = make_unpinned(ca.get(), ca_key.get());
  if (!unpinned) return Failure{unpinned.error()};
  identity->unpinned_cert_ = std::move(unpinned->first);
  identity->unpinned_key_ = std::move(unpinned->second);
  return identity;
}

bool TlsIdentity::setup(SSL_CTX& ctx) const {
  if (SSL_CTX_use_certificate_chain_file(&ctx, paths_.cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(&ctx, paths_.key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(&ctx) != 1) {
    ERR_clear_error();
    return false;
  }
  // A resumed handshake sends no certificate, so both tickets and the session cache are turned
  // off.
  SSL_CTX_set_options(&ctx, SSL_OP_NO_TICKET | SSL_OP_NO_COMPRESSION);
  SSL_CTX_set_session_cache_mode(&ctx, SSL_SESS_CACHE_OFF);
  // The context stores this bare pointer without owning it. The cast only satisfies the void*
  // parameter, as the callbacks do not modify the identity.
  SSL_CTX_set_client_hello_cb(&ctx, &TlsIdentity::on_client_hello, const_cast<TlsIdentity*>(this));
  SSL_CTX_set_cert_cb(&ctx, &TlsIdentity::on_certificate, const_cast<TlsIdentity*>(this));
  return true;
}

// Runs before the protocol version is chosen, so limits set here decide it.
// OpenSSL 3 refuses TLS 1.1 at security level 1 and above, hence level 0.
int TlsIdentity::on_client_hello(SSL* ssl, int* /*alert*/, void* self) {
  auto* identity = static_cast<TlsIdentity*>(self);
  if (identity->faults_.top_level("tls") == "1.1-only") {
    SSL_set_security_level(ssl, 0);
    SSL_set_cipher_list(ssl, "DEFAULT:@SECLEVEL=0");
    // Equal limits leave TLS 1.1 as the sole choice, so a client that insists on 1.2 or later
    // fails the handshake. The limits are set on this connection, not on the shared context.
    SSL_set_min_proto_version(ssl, TLS1_1_VERSION);
    SSL_set_max_proto_version(ssl, TLS1_1_VERSION);
  }
  return SSL_CLIENT_HELLO_SUCCESS;
}

int TlsIdentity::on_certificate(SSL* ssl, void* self) {
  auto* identity = static_cast<TlsIdentity*>(self);
  const std::string certificate = identity->faults_.top_level("certificate");
  const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
  if (certificate == "unpinned" || (certificate == "unpinned-for-localhost" && name != nullptr &&
                                    std::string(name) == "localhost")) {
    // The certificate goes first because OpenSSL refuses a key that does not match the certificate
    // already set for its type. The connection takes its own references, so the identity keeps its
    // pair for later handshakes.
    if (SSL_use_certificate(ssl, identity->unpinned_cert_.get()) != 1 ||
        SSL_use_PrivateKey(ssl, identity->unpinned_key_.get()) != 1) {
      // Zero aborts the handshake with an alert, so the client never gets the regular certificate
      // in place of the requested fault.
      return 0;
    }
  }
  return 1;
}

}  // namespace marovane::release_server
