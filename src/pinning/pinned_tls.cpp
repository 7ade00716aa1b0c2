/*
 * Parses key pins and puts a certificate check into OpenSSL's handshake. prepare_context hangs a
 * HookState on the context; during the handshake OpenSSL calls verify_certificate, which turns the
 * certificates sent into DER, asks system_trust_accepts about them and then, on a pinned
 * connection, runs check_leaf on the leaf. A refusal leaves its text in the shared failure string
 * and returns 0, which ends the handshake. prepare_context therefore has to run before a
 * connection starts its handshake on that context.
 */
#include "pinning/pinned_tls.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>

#include "core/ascii.hpp"
#include "core/constant_time.hpp"
#include "core/openssl_handles.hpp"
#include "pinning/spki_walk.hpp"
#include "pinning/system_trust.hpp"

namespace marovane {
namespace {

// Both letter cases count, so 'b' and 'B' give 11; -1 marks any other character, which
// parse_key_pins turns into a failure.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// What one TLS context needs during its handshakes. Owned by the context
// (freed with it through the ex-data slot below); read only on the thread
// running that connection's handshake.
struct HookState {
  const PinnedTls* tls;
  std::string host;  // the connection's
  bool pinned;
  std::shared_ptr<std::string> failure;
};

// OpenSSL calls this for the slot when a context is freed. The state is null for a context that
// never had one set, and deleting null does nothing.
void free_hook_state(void*, void* state, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<HookState*>(state);
}

int hook_state_index() {
  // One slot serves the whole process. The static makes concurrent first calls register it once; a
  // failed registration gives -1, which stays for good and makes prepare_context fail each time.
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, free_hook_state);
  return index;
}

void note(const HookState& state, std::string_view text) {
  if (state.failure) {
    state.failure->assign(text);
  }
}

// DER of one certificate; empty when it cannot be encoded.
std::vector<unsigned char> der_of(X509* certificate) {
  unsigned char* raw_der = nullptr;
  const int length = certificate == nullptr ? -1 : i2d_X509(certificate, &raw_der);
  // i2d_X509 allocates the buffer itself when handed a null pointer, so the holder takes it at
  // once and both returns below release it.
  const openssl::MemoryPtr<unsigned char> der(raw_der);
  if (length <= 0) {
    return {};
  }
  return std::vector<unsigned char>(der.get(), der.get() + length);
}

// Replaces OpenSSL's own chain check for this context: the system's trust
// decision on the chain the server sent, then the pin on its own certificate.
int verify_certificate(X509_STORE_CTX* store, void* arg) {
  const auto& state = *static_cast<const HookState*>(arg);
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  // The leaf goes in first: system_trust_accepts takes the first entry as the server's own
  // certificate, and check_leaf is later given the same entry.
  CertificateChain chain{der_of(leaf)};
  if (chain.front().empty()) {
    note(state, NO_SERVER_CERTIFICATE);
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  if (STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(store); sent != nullptr) {
    for (int i = 0; i < sk_X509_num(sent); ++i) {
      X509* certificate = sk_X509_value(sent, i);
      // The list of sent certificates normally contains the leaf as well; comparing pointers keeps
      // it from entering the chain twice.
      if (certificate != leaf) {
        if (std::vector<unsigned char> der = der_of(certificate); !der.empty()) {
          chain.push_back(std::move(der));
        }
      }
    }
  }
  if (const Status trusted = system_trust_accepts(chain, state.host); !trusted) {
    note(state, trusted.error());
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  if (!state.pinned) {
    return 1;
  }
  // The pin is checked only after the system has accepted the chain, so a matching key does not
  // rescue an expired certificate or one issued for another host.
  const Status pinned = state.tls->check_leaf(chain.front());
  if (!pinned) {
    note(state, pinned.error());
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  return 1;
}

}  // namespace

Result<std::vector<KeyPin>> parse_key_pins(std::string_view text) {
  std::vector<KeyPin> pins;
  while (true) {
    // Without a further comma this is npos, and substr then takes the rest of the text. A trailing
    // comma leaves an empty last group, which fails the length test below instead of being
    // ignored.
    const auto comma = text.find(',');
    const std::string_view group = trim_spaces(text.substr(0, comma));
    if (group.size() != 64) {
      return Failure{"malformed key pin list"};
    }
    KeyPin pin{};
    for (std::size_t i = 0; i < pin.size(); ++i) {
      const int high = hex_value(group[2 * i]);
      const int low = hex_value(group[2 * i + 1]);
      if (high < 0 || low < 0) {
        return Failure{"malformed key pin list"};
      }
      // Two digits make one byte: "a7" gives 10 * 16 + 7 = 167.
      pin[i] = static_cast<unsigned char>(high * 16 + low);
    }
    pins.push_back(pin);
    if (comma == std::string_view::npos) {
      return pins;
    }
    text.remove_prefix(comma + 1);
  }
}

PinnedTls::PinnedTls(std::string_view host, std::vector<KeyPin> pins)
    : host_(ascii_lowercase(host)), pins_(std::move(pins)) {}

bool PinnedTls::pins_host(std::string_view connection_host) const {
  return !pins_.empty() && ascii_lowercase(connection_host) == host_;
}

Status PinnedTls::check_leaf(std::span<const unsigned char> leaf_der) const {
  const auto key = find_subject_public_key_info(leaf_der);
  if (!key) {
    return Failure{std::string(UNREADABLE_SERVER_CERTIFICATE)};
  }
  KeyPin digest{};
  // The hash covers the whole key element, tag and length bytes included, and nothing else of the
  // certificate, so a renewed certificate with the same key still matches its pin.
  SHA256(key->data(), key->size(), digest.data());
  const std::string_view digest_view(reinterpret_cast<const char*>(digest.data()), digest.size());
  bool matched = false;
  for (const KeyPin& pin : pins_) {
    // |= does not short-circuit, so each pin is compared even after one has matched.
    matched |= constant_time_eq(
        digest_view, std::string_view(reinterpret_cast<const char*>(pin.data()), pin.size()));
  }
  if (!matched) {
    return Failure{std::string(KEY_NOT_PINNED)};
  }
  return Ok{};
}

Status PinnedTls::prepare_context(void* ssl_ctx, std::string_view connection_host, bool pinned,
                                  std::shared_ptr<std::string> failure) const {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  const int index = hook_state_index();
  if (ctx == nullptr || index < 0) {
    return Failure{"the TLS context could not be set up"};
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // 0 sets no upper limit: the highest version the library supports may be negotiated.
  SSL_CTX_set_max_proto_version(ctx, 0);
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
  // The chain check is the system's (system_trust_accepts, called by the
  // hook below); a refusal there ends the handshake.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);

  auto state = std::make_unique<HookState>(
      HookState{this, std::string(connection_host), pinned && !pins_.empty(), std::move(failure)});
  // Until the slot has accepted the pointer the unique_ptr still owns the state, so a failure here
  // frees it. Releasing it earlier would leak it on that path; never releasing it would free it
  // twice.
  if (SSL_CTX_set_ex_data(ctx, index, state.get()) != 1) {
    return Failure{"the TLS context could not be set up"};
  }
  // From here the context frees the state (free_hook_state).
  SSL_CTX_set_cert_verify_callback(ctx, verify_certificate, state.release());
  return Ok{};
}

}  // namespace marovane
