// The HTTP/1.1 client through which every request to the release server goes.
// Every connection it opens is set up by PinnedTls; nothing of the HTTP
// library it is built on shows through this interface.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pinning/pinned_tls.hpp"
#include "server/system_proxy.hpp"

namespace marovane {

struct HttpTimeouts {
  // From the start until the TCP connection and the TLS handshake are done.
  std::chrono::milliseconds connect{10'000};
  // From the end of sending the request until the final response head has
  // arrived.
  std::chrono::milliseconds response_head{30'000};
  // Used by the server client: the whole body of an answer (preflight,
  // authorize, listing) after its head, however slowly it trickles in.
  std::chrono::milliseconds answer_body{60'000};
  // Used by the server client: the longest the package body may go without
  // a byte arriving.
  std::chrono::milliseconds download_stall{60'000};
};

// The final response head of an exchange (1xx heads are skipped).
struct HttpHead {
  std::uint16_t status = 0;
  // Every header as received, names in lower case, in order.
  std::vector<std::pair<std::string, std::string>> headers;
  // For a redirect status with a Location, the absolute address it names
  // (resolved against the request's); empty otherwise.
  std::string redirect_url;

  // The value of the first header called `name` (lower case), without the
  // spaces around it; nothing when there is none.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpRequest {
  // An https address; any other scheme is refused before anything is sent.
  std::string url;
  // False for an address a redirect named rather than one built from the
  // release server's base address: its connection gets the pin check only
  // when its host is the pinned host (PinnedTls::pins_host), and is never
  // kept for reuse, so no later request can ride on a connection that was not
  // pinned. True: pinned whatever the spelling of the host.
  bool release_server = true;
  // Sent with POST when present, else the request is a GET.
  std::optional<std::string> body;
  // Headers besides user-agent (which the client adds), as "name: value".
  std::vector<std::string> headers;
  // Time allowed from the end of the response head to the end of the body;
  // none by default.
  std::optional<std::chrono::milliseconds> body_timeout;
  // Longest the body may go without a byte arriving; none by default.
  std::optional<std::chrono::milliseconds> stall_timeout;
  // Asked about once a second while the exchange runs, whether or not bytes
  // arrive; returning false stops it at once (the outcome then says
  // `stopped`). Runs on the requesting thread.
  std::function<bool()> keep_going;
  // Called once the final response head has arrived, before any of its body;
  // returning false stops the exchange at once (the outcome then says
  // `stopped`). Runs on the requesting thread.
  std::function<bool(const HttpHead&)> on_head;
  // The receive buffer: largest piece of the body handed over at once; 0
  // leaves the default, more than the library's largest gives its largest.
  std::size_t receive_buffer = 0;
};

// Gets each piece of the final response's body in order, with the response's
// status; returning false stops the transfer at once (the outcome then says
// `stopped`).
using BodySink = std::function<bool(std::uint16_t status, std::string_view piece)>;

struct HttpOutcome {
  // The final status, once the final response head has arrived.
  std::optional<std::uint16_t> status;
  // The sink asked to stop; not an error.
  bool stopped = false;
  // A time limit ended the exchange (error says which).
  bool timed_out = false;
  // Empty when the exchange completed (or was stopped by the sink); otherwise
  // this client's own description of what failed: a pin or trust refusal of
  // the connector, a time-out, a cut connection, ...
  std::string error;
  // Of a failed exchange: the connection was made and then broke off or went
  // silent (reset, closed before the announced length, a TLS read error that
  // is no trust or pin refusal, the stall or response-head limit), so asking
  // again may work.
  bool broken = false;
  // Of a failed exchange: no connection could be made (the name did not
  // resolve, nothing answered, the connect time-out, a handshake cut off
  // without a trust or pin refusal).
  bool unreachable = false;

  bool completed() const { return error.empty(); }
};

inline constexpr std::string_view NOT_HTTPS = "the request address is not https";

// Immutable after construction, shared by every thread that talks to the
// server. Idle connections are kept for reuse by later requests to the same
// server without a new handshake; that pool is internally locked.
class HttpClient {
 public:
  // `log` gets the proxy lines: what of the system's proxy settings could not
  // be used, and a proxy that refused the credentials (never a password).
  HttpClient(PinnedTls tls, std::string user_agent, HttpTimeouts timeouts = {}, ProxyLog log = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const PinnedTls& tls() const { return tls_; }
  const HttpTimeouts& timeouts() const { return timeouts_; }

  // Sends one request and reads its answer. HTTP error statuses are answers,
  // not failures; redirects are not followed (the head names where to).
  // Addresses that are not https fail with NOT_HTTPS. Proxies named by the
  // environment (https_proxy, HTTPS_PROXY, no_proxy, ...) are used, else the
  // system's for the first request's URL (system_proxy_for, asked once); the
  // TLS session is still made with the server at the end of the tunnel and
  // checked as any other. A proxy that refuses the credentials (407, or 401)
  // fails with "the proxy refused the credentials". Blocks the calling thread until the exchange
  // ends or a time-out expires. Any thread.
  HttpOutcome perform(const HttpRequest& request, const BodySink& sink) const;

 private:
  struct Pool;
  PinnedTls tls_;
  std::string user_agent_;
  HttpTimeouts timeouts_;
  ProxyLog log_;  // called from any requesting thread
  // The system's proxy, set once by the first request (under the flag) and
  // only read after it.
  mutable std::once_flag system_proxy_once_;
  mutable std::optional<ProxySettings> system_proxy_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace marovane
