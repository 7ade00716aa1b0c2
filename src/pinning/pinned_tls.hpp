// The connector every connection to the release server goes through: TLS with
// the system's trust decision and the server key pinned.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace marovane {

// SHA-256 of the DER SubjectPublicKeyInfo of one acceptable server key.
using KeyPin = std::array<unsigned char, 32>;

// The texts with which a connection to the pinned host fails.
inline constexpr std::string_view TLS_WOULD_BLOCK = "TLS handshake would block";
inline constexpr std::string_view NO_SERVER_CERTIFICATE = "the licence server sent no certificate";
inline constexpr std::string_view UNREADABLE_SERVER_CERTIFICATE =
    "unreadable licence server certificate";
inline constexpr std::string_view KEY_NOT_PINNED = "the licence server key is not the pinned one";

// Pins written as comma-separated groups of 64 hexadecimal digits (either
// case; spaces around a group allowed). Fails with "malformed key pin list"
// on anything else, an empty text included: an installer never runs
// unpinned.
Result<std::vector<KeyPin>> parse_key_pins(std::string_view text);

// Immutable once made; any thread may use it at the same time as others.
class PinnedTls {
 public:
  // host is kept in lower case.
  PinnedTls(std::string_view host, std::vector<KeyPin> pins);

  const std::string& host() const { return host_; }
  const std::vector<KeyPin>& pins() const { return pins_; }

  // Whether connection_host is the pinned host (ignoring ASCII letter case),
  // with at least one pin. Used for addresses a redirect names; the client
  // pins every connection for an address built from the release server's
  // base address whatever its spelling, since a host compared as text could
  // be spelt past the check (127.1, an IPv6 literal written out, user
  // information, percent escapes).
  bool pins_host(std::string_view connection_host) const;

  // The pin check on the server's own certificate (DER): fails with
  // UNREADABLE_SERVER_CERTIFICATE when the key cannot be found in it, or
  // KEY_NOT_PINNED when its digest matches no pin.
  Status check_leaf(std::span<const unsigned char> leaf_der) const;

  // Sets up a TLS client context (an OpenSSL SSL_CTX, passed untyped so that
  // callers need no TLS headers) for one new connection to connection_host
  // (no brackets around an IPv6 literal): TLS 1.2 at least, no
  // renegotiation, the chain the server sends judged by the system
  // (system_trust_accepts) for connection_host, and, when `pinned`, the pin
  // check on the leaf during the handshake, so that a refused key ends
  // the handshake before any request byte is sent. The reason of a refusal
  // by the trust check or the pin check is written to *failure (one of the
  // texts above for the pin check). The context keeps its own copy of what it
  // needs; this object must outlive the connection's handshakes.
  Status prepare_context(void* ssl_ctx, std::string_view connection_host, bool pinned,
                         std::shared_ptr<std::string> failure) const;

 private:
  std::string host_;
  std::vector<KeyPin> pins_;
};

}  // namespace marovane
