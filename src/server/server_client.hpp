// The one object through which the installer talks to the release server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "core/result.hpp"
#include "pinning/pinned_tls.hpp"
#include "server/http_client.hpp"
#include "server/server_error.hpp"

namespace marovane {

class AnswerVerifier;

// The schema a package answer must declare.
inline constexpr std::string_view AUTHORIZE_SCHEMA = "marovane-installer-authorize-v1";
// The most of an answer body that is read; a longer body reads as null.
inline constexpr std::size_t MAX_ANSWER_BYTES = 10'485'760;
// The most JSON values an answer may hold (the release listing's some 10,000
// releases fit); a body with more reads as null, so that a hostile 10 MiB
// body of tiny values cannot cost hundreds of MiB.
inline constexpr std::size_t MAX_ANSWER_VALUES = 100'000;
// The least time a package body is given from its response head to its last
// byte; a larger package gets the time it needs at DOWNLOAD_SLOWEST_RATE
// (download_body_limit).
inline constexpr std::chrono::seconds DOWNLOAD_BODY_TIMEOUT{1800};
// Bytes a second: the slowest link a package download is still allowed to take.
inline constexpr std::uint64_t DOWNLOAD_SLOWEST_RATE = 100'000;
// Redirects followed for one package request; one more fails it.
inline constexpr int MAX_DOWNLOAD_REDIRECTS = 3;
inline constexpr std::string_view INSECURE_REDIRECT =
    "the package was redirected to an insecure address";
inline constexpr std::string_view TOO_MANY_REDIRECTS = "the package was redirected too many times";
// The package body is gathered in buffers of this size to be hashed and written.
inline constexpr std::size_t DOWNLOAD_BUFFER_BYTES = 262'144;

// The disk image a package answer names. Once request_package has returned
// it, every rule below holds.
struct Package {
  std::string version;  // non-empty; ASCII letters, digits, "." and "-"
  std::string
      filename;  // safe as a file name: "marovane….dmg" ignoring case, no "..", "/", "\", ":"
  std::uint64_t size_bytes;  // 1 to 2^31
  std::string sha256;        // 64 hexadecimal digits, either case
  std::string download_url;  // base_url + "/api/v1/installer/download/…"
};

// The time a package body of `size` bytes is given to arrive: its size at
// DOWNLOAD_SLOWEST_RATE, and never less than DOWNLOAD_BODY_TIMEOUT.
std::chrono::milliseconds download_body_limit(std::uint64_t size);

// The final answer's head of a package request.
struct DownloadHead {
  std::uint16_t status = 0;
  std::string url;          // the address that answered, after any redirects
  bool redirected = false;  // url is one a redirect named
  std::optional<std::string> etag{}, last_modified{}, content_range{};
};

// One GET of a package, or of the rest of it.
struct DownloadRequest {
  std::string url;
  // url is one a redirect named earlier (DownloadHead::redirected), not the
  // package's download_url: pinned only on the release server's own host.
  bool redirected = false;
  // Further headers, as "name: value" (Range, If-Range), sent to every
  // address of the redirect chain.
  std::vector<std::string> headers{};
  std::chrono::milliseconds body_limit{DOWNLOAD_BODY_TIMEOUT};
  // Gets the final head; false refuses the answer, which ends the exchange
  // (stopped) before its body is read.
  std::function<bool(const DownloadHead&)> on_head{};
  // Gets the accepted answer's body piece by piece; false stops the transfer.
  std::function<bool(std::string_view piece)> on_chunk{};
  // Asked about once a second even while nothing arrives; false stops the
  // transfer as on_chunk's false does.
  std::function<bool()> keep_going{};
};

struct DownloadOutcome {
  // The final head, once it has arrived.
  std::optional<DownloadHead> head;
  // Empty when the exchange completed or a callback stopped it; otherwise the
  // client's description of the failure, INSECURE_REDIRECT or TOO_MANY_REDIRECTS.
  std::string error;
  bool stopped = false;      // a callback stopped it
  bool broken = false;       // the failure is a connection that broke off or went silent
  bool unreachable = false;  // the failure is a connection that could not be made
};

// An answer of the server: its status and its body read as JSON (null when
// the body is longer than MAX_ANSWER_BYTES, holds more than MAX_ANSWER_VALUES
// values, is unreadable or not JSON).
struct ServerAnswer {
  std::uint16_t status;
  Json body;
};

// The pinned host name of a base address: the text after the first "://"
// (nothing without one), cut at the first "/" or ":", in lower case. An IPv6
// literal in brackets gives the address inside the brackets.
std::string pinned_host_name(std::string_view base_url);

// Immutable once made; shared by every worker that talks to the server
// (through the shared_ptr create() returns). Requests from several threads
// may run at once; each blocks its thread until it ends or times out. No
// method throws.
class ServerClient {
 public:
  // The client for base_url (every trailing "/" removed) with the platform
  // PLATFORM_NAME, the user agent "Marovane-Installer/{INSTALLER_VERSION}",
  // and its connections made by PinnedTls for the pinned host name and pins.
  // Cannot fail. timeouts exist for tests; the installer uses the defaults.
  // `log` gets the HTTP client's proxy lines (HttpClient).
  static std::shared_ptr<const ServerClient> create(std::string_view base_url,
                                                    std::vector<KeyPin> pins,
                                                    HttpTimeouts timeouts = {}, ProxyLog log = {});

  const std::string& base_url() const { return base_url_; }
  const std::string& platform() const { return platform_; }
  const HttpClient& http() const { return http_; }

  // POST base_url + path (path begins with "/") with body written compactly
  // in sorted order, accept and content-type JSON. Any answer comes back with
  // its status; Network when the exchange did not get as far as a response
  // head. A body that stalls for the response-head time or is not complete
  // within the timeouts' answer_body reads as null.
  ServerResult<ServerAnswer> post_json(std::string_view path, const Json& body) const;

  // GET base_url + path with accept JSON; otherwise as post_json.
  ServerResult<ServerAnswer> get_json(std::string_view path) const;

  // The signed exchange every trusted answer comes through: POSTs to path
  // (as post_json) {installer_version, nonce, platform} with a fresh nonce and
  // the given extra members, and checks the answer: status 200, then
  // check_answer against that nonce and this computer's clock. Gives the
  // checked answer; Network when no nonce could be made (no request is sent)
  // or the exchange did not get as far as a response head, the status's error
  // for a status other than 200, Untrusted with the failed check's text.
  ServerResult<Json> signed_exchange(std::string_view path, const AnswerVerifier& verifier,
                                     const Json& extra_members = Json::object()) const;

  // Asks for the package of chosen_version (the newest when none) through
  // signed_exchange and checks the answer further: schema and platform, the
  // package members and rules, the chosen version. Every failure is a
  // ServerError, Untrusted ones with the failed check's text.
  ServerResult<Package> request_package(const AnswerVerifier& verifier,
                                        const std::optional<std::string>& chosen_version) const;

  // Streams a GET of the request's url (the package's download_url, or where
  // a redirect sent it) through the same connector, user agent and
  // time-outs, with the request's body limit, the timeouts' download_stall
  // and the largest receive buffer there is. Redirects (301, 302, 303, 307,
  // 308 with a Location) are followed, at most MAX_DOWNLOAD_REDIRECTS, to
  // https addresses only; a connection to another host than the release
  // server's is judged by the system's trust alone, the package being bound
  // by its signed size and digest. The final head goes to on_head, and its
  // body to on_chunk only when on_head accepted it. Any thread.
  DownloadOutcome download(const DownloadRequest& request) const;

  ServerClient(std::string base_url, PinnedTls tls, HttpTimeouts timeouts, ProxyLog log = {});

 private:
  ServerResult<ServerAnswer> exchange(HttpRequest request) const;

  std::string base_url_;
  std::string platform_;
  HttpClient http_;
};

// 48 lowercase hexadecimal characters from 24 bytes of the system's random
// source; fails with "the system random source failed" when it does.
Result<std::string> new_nonce();

// Seconds since 1970-01-01T00:00:00Z by this computer's clock, rounded down;
// 0 before 1970.
std::int64_t unix_now();

// The checks of check_answer before the signature: the nonce echo, the
// presence and form of server_time, and the clock within 300 seconds of now.
// Gives the first failed check's reason, or nothing.
std::optional<std::string> check_nonce_and_clock(const Json& answer, std::string_view nonce,
                                                 std::int64_t now);

// check_nonce_and_clock, then the verifier's verdict on the whole answer.
Status check_answer(const Json& answer, std::string_view nonce, std::int64_t now,
                    const AnswerVerifier& verifier);

}  // namespace marovane
