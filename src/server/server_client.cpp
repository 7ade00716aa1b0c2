/*
 * Builds requests to the release server, runs them through the HTTP client and turns the outcomes
 * into answers or errors. JSON requests share exchange, which collects a small body under size and
 * time limits, whereas download streams its body to the caller and follows redirects itself,
 * because the HTTP client does not. The remaining functions serve the freshness check: a nonce is
 * made before a request, and the same nonce and the current time are then compared with the
 * answer.
 */
#include "server/server_client.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "core/ascii.hpp"
#include "core/constants.hpp"
#include "core/hex.hpp"
#include "server/iso8601.hpp"

namespace marovane {
namespace {

constexpr std::int64_t MAX_CLOCK_DIFFERENCE = 300;

// Other 3xx statuses, such as 304, are left to the caller as final answers.
bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Gives the lower-case host without port or path: after the scheme, Host:8443/x becomes host. An
// address without a scheme separator gives an empty name.
std::string pinned_host_name(std::string_view base_url) {
  const auto scheme_end = base_url.find("://");
  std::string_view rest =
      scheme_end == std::string_view::npos ? std::string_view() : base_url.substr(scheme_end + 3);
  // A bracketed IPv6 host contains colons itself, so it is cut at the closing bracket instead of
  // at the first colon. An unclosed bracket gives an empty name.
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    rest = close == std::string_view::npos ? std::string_view() : rest.substr(1, close - 1);
  } else {
    rest = rest.substr(0, rest.find_first_of("/:"));
  }
  std::string host = ascii_lowercase(rest);
  return host;
}

std::shared_ptr<const ServerClient> ServerClient::create(std::string_view base_url,
                                                         std::vector<KeyPin> pins,
                                                         HttpTimeouts timeouts, ProxyLog log) {
  // The request paths begin with a slash, and package addresses are matched against this base as a
  // prefix, so a trailing slash would double up and spoil both.
  while (!base_url.empty() && base_url.back() == '/') {
    base_url.remove_suffix(1);
  }
  PinnedTls tls(pinned_host_name(base_url), std::move(pins));
  return std::make_shared<const ServerClient>(std::string(base_url), std::move(tls), timeouts,
                                              std::move(log));
}

ServerClient::ServerClient(std::string base_url, PinnedTls tls, HttpTimeouts timeouts, ProxyLog log)
    : base_url_(std::move(base_url)),
      platform_(PLATFORM_NAME),
      http_(std::move(tls), "Marovane-Installer/" + std::string(INSTALLER_VERSION), timeouts,
            std::move(log)) {}

ServerResult<ServerAnswer> ServerClient::exchange(HttpRequest request) const {
  // Answers are small: a body that stops coming is a broken server, not a
  // slow one, and must not hold the worker (and the page) forever.
  request.stall_timeout = http_.timeouts().response_head;
  // A server that sends a byte now and then must not hold the worker either.
  request.body_timeout = http_.timeouts().answer_body;
  std::string body;
  bool too_long = false;
  const HttpOutcome outcome = http_.perform(request, [&](std::uint16_t, std::string_view piece) {
    // Tested before appending, so body never exceeds the limit and the subtraction cannot wrap.
    if (piece.size() > MAX_ANSWER_BYTES - body.size()) {
      too_long = true;
      return false;
    }
    body.append(piece);
    return true;
  });
  // Without a status, or after a time-out, there is no answer to report. Other failures after the
  // head, including a cut or overlong body, still return the status, with null in place of the
  // JSON, so callers can act on an error status.
  if (!outcome.status || outcome.timed_out) {
    return network_error();
  }
  Json answer = nullptr;
  if (outcome.completed() && !too_long) {
    if (auto parsed = read_json(body, MAX_ANSWER_VALUES)) {
      answer = std::move(*parsed);
    }
  }
  return ServerAnswer{*outcome.status, std::move(answer)};
}

ServerResult<ServerAnswer> ServerClient::post_json(std::string_view path, const Json& body) const {
  HttpRequest request;
  request.url = base_url_ + std::string(path);
  request.body = write_json(body);
  request.headers = {"accept: application/json", "content-type: application/json; charset=utf-8"};
  return exchange(std::move(request));
}

ServerResult<ServerAnswer> ServerClient::get_json(std::string_view path) const {
  HttpRequest request;
  request.url = base_url_ + std::string(path);
  request.headers = {"accept: application/json"};
  return exchange(std::move(request));
}

// The time the body needs at the slowest accepted rate, but no less than the fixed minimum. Whole
// seconds and remainder are scaled separately so that a large size is not multiplied by 1000
// first: at 4 bytes a second, 10 bytes give 2 * 1000 + 2 * 1000 / 4 = 2500 ms.
std::chrono::milliseconds download_body_limit(std::uint64_t size) {
  const std::chrono::milliseconds at_slowest{size / DOWNLOAD_SLOWEST_RATE * 1000 +
                                             size % DOWNLOAD_SLOWEST_RATE * 1000 /
                                                 DOWNLOAD_SLOWEST_RATE};
  return std::max<std::chrono::milliseconds>(DOWNLOAD_BODY_TIMEOUT, at_slowest);
}

DownloadOutcome ServerClient::download(const DownloadRequest& request) const {
  DownloadOutcome outcome;
  std::string url = request.url;
  bool redirected = request.redirected;
  // Each round is a fresh request with the same headers and limits, so the body limit starts anew
  // after a redirect.
  for (int redirects = 0;; ++redirects) {
    HttpRequest http;
    http.url = url;
    // Once a redirect has been followed this stays false for the later hops, even if one leads
    // back to the first host.
    http.release_server = !redirected;
    http.headers = request.headers;
    http.body_timeout = request.body_limit;
    http.stall_timeout = http_.timeouts().download_stall;
    http.keep_going = request.keep_going;
    http.receive_buffer = std::numeric_limits<std::size_t>::max();  // the largest there is
    std::optional<std::string> next;
    bool accepted = false;
    http.on_head = [&](const HttpHead& head) {
      // Returning false ends the exchange before the redirect's body, so neither the caller's
      // on_head nor on_chunk sees it. A redirect status without a usable address goes to the
      // caller like any other head.
      if (is_redirect(head.status) && !head.redirect_url.empty()) {
        next = head.redirect_url;
        return false;
      }
      outcome.head = DownloadHead{.status = head.status,
                                  .url = url,
                                  .redirected = redirected,
                                  .etag = head.header("etag"),
                                  .last_modified = head.header("last-modified"),
                                  .content_range = head.header("content-range")};
      accepted = !request.on_head || request.on_head(*outcome.head);
      return accepted;
    };
    const HttpOutcome result = http_.perform(
        http, [&](std::uint16_t, std::string_view piece) { return request.on_chunk(piece); });
    // Handled before the result is read, because stopping at the head was deliberate and must not
    // be reported as a stop by the caller.
    if (next) {
      // The count is of redirects already followed: with a limit of 3, the fourth is refused.
      if (redirects == MAX_DOWNLOAD_REDIRECTS) {
        outcome.error = std::string(TOO_MANY_REDIRECTS);
        return outcome;
      }
      // Eight characters is the length of the expected prefix; a shorter address simply fails to
      // match. The comparison ignores case.
      if (!ascii_lowercase(std::string_view(*next).substr(0, 8)).starts_with("https://")) {
        outcome.error = std::string(INSECURE_REDIRECT);
        return outcome;
      }
      url = std::move(*next);
      redirected = true;
      continue;
    }
    outcome.stopped = result.stopped;
    outcome.error = result.error;
    outcome.broken = result.broken;
    outcome.unreachable = result.unreachable;
    // Keeps an exchange that ended without head, error or stop from looking like a success.
    if (outcome.error.empty() && !outcome.stopped && !outcome.head) {
      outcome.error = "the server sent no answer";
    }
    return outcome;
  }
}

// 24 random bytes become 48 hex digits. A failed random source is an error, never a nonce of
// zeros.
Result<std::string> new_nonce() {
  std::array<unsigned char, 24> bytes{};
  if (getentropy(bytes.data(), bytes.size()) != 0) {
    return Failure{"the system random source failed"};
  }
  return hex_lower(bytes);
}

std::int64_t unix_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // Rounds down to whole seconds; a clock set before 1970 gives 0.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

std::optional<std::string> check_nonce_and_clock(const Json& answer, std::string_view nonce,
                                                 std::int64_t now) {
  if (!answer.is_object()) {
    return "the answer does not echo this request's nonce";
  }
  const auto echoed = answer.find("nonce");
  if (echoed == answer.end() || !echoed->is_string() ||
      echoed->get_ref<const std::string&>() != nonce) {
    return "the answer does not echo this request's nonce";
  }
  const auto server_time = answer.find("server_time");
  if (server_time == answer.end() || !server_time->is_string()) {
    return "the answer has no server_time";
  }
  std::string text;
  // The parser reads only numeric offsets, so a final Z becomes +00:00. A Z anywhere else leaves a
  // text that the parser refuses.
  for (char c : server_time->get_ref<const std::string&>()) {
    if (c == 'Z') {
      text += "+00:00";
    } else {
      text.push_back(c);
    }
  }
  const auto seconds = parse_iso8601_seconds(text);
  if (!seconds) {
    return "malformed server_time";
  }
  // The larger value comes first, so a fast and a slow clock are treated alike: 300 seconds apart
  // passes, 301 does not.
  const std::int64_t difference = *seconds > now ? *seconds - now : now - *seconds;
  if (difference > MAX_CLOCK_DIFFERENCE) {
    return "the server clock differs from this computer's by more than five minutes";
  }
  return std::nullopt;
}

}  // namespace marovane
