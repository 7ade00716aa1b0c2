// The one unit built on libcurl. Every curl error is turned here into this
// client's own description; nothing of curl leaves this file.
#include "server/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "core/ascii.hpp"
#include "server/system_proxy.hpp"
#include "server/system_proxy_answer.hpp"

namespace marovane {
namespace {

using Clock = std::chrono::steady_clock;

// The longest response head (status line and headers) read before giving up.
constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;
// Idle handles (each with its idle connections) kept for reuse.
constexpr std::size_t MAX_IDLE_HANDLES = 4;

constexpr const char* MALFORMED_ADDRESS = "the request address is malformed";
constexpr const char* SETUP_FAILED = "the HTTP client could not be set up";
constexpr const char* PROXY_REFUSED_CREDENTIALS = "the proxy refused the credentials";

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlText {
  void operator()(char* text) const { curl_free(text); }
};

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct ParsedUrl {
  std::string scheme;  // lower case
  std::string host;    // without brackets around an IPv6 literal
};

// The scheme and host of an address, as curl reads them.
std::optional<ParsedUrl> parse_url(const std::string& url) {
  UrlPtr parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* raw = nullptr;
    if (curl_url_get(parsed.get(), which, &raw, 0) != CURLUE_OK || raw == nullptr) {
      return std::nullopt;
    }
    return std::string(std::unique_ptr<char, CurlText>(raw).get());
  };
  auto scheme = part(CURLUPART_SCHEME);
  auto host = part(CURLUPART_HOST);
  if (!scheme || !host) {
    return std::nullopt;
  }
  if (host->size() >= 2 && host->front() == '[' && host->back() == ']') {
    *host = host->substr(1, host->size() - 2);
  }
  return ParsedUrl{ascii_lowercase(*scheme), std::move(*host)};
}

// A reference (a Location) resolved against the address it came from; any
// scheme is kept, so that the caller can refuse it.
std::optional<std::string> resolve(const std::string& base, const std::string& reference) {
  UrlPtr parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(parsed.get(), CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
          CURLUE_OK) {
    return std::nullopt;
  }
  char* raw = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK || raw == nullptr) {
    return std::nullopt;
  }
  return std::string(std::unique_ptr<char, CurlText>(raw).get());
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

enum class Abort { None, HeadTimeout, BodyTimeout, BodyStalled, HeadTooLong };

// Everything one transfer's callbacks share; lives on the requesting thread's
// stack for the duration of curl_easy_perform and is touched only by it.
struct Transfer {
  CURL* handle = nullptr;
  const PinnedTls* tls = nullptr;
  std::string url;  // the request's
  std::string host;
  bool pinned = true;  // the connection gets the pin check
  const BodySink* sink = nullptr;
  const std::function<bool(const HttpHead&)>* on_head = nullptr;
  HttpHead head;  // the head being read
  HttpTimeouts timeouts;
  std::optional<std::chrono::milliseconds> body_timeout;
  std::optional<std::chrono::milliseconds> stall_timeout;
  const std::function<bool()>* keep_going = nullptr;
  std::shared_ptr<std::string> tls_failure = std::make_shared<std::string>();
  std::optional<Clock::time_point> sent_at;
  std::optional<Clock::time_point> head_at;
  Clock::time_point last_data_at;  // the head's arrival, then each piece of the body
  std::optional<std::uint16_t> status;
  std::size_t head_bytes = 0;
  bool tls_started = false;  // the TCP connection stands and the handshake began
  bool stopped = false;
  Abort abort = Abort::None;
};

CURLcode on_ssl_context(CURL*, void* ssl_ctx, void* data) {
  auto& transfer = *static_cast<Transfer*>(data);
  transfer.tls_started = true;
  const Status prepared =
      transfer.tls->prepare_context(ssl_ctx, transfer.host, transfer.pinned, transfer.tls_failure);
  if (!prepared) {
    *transfer.tls_failure = prepared.error();
    return CURLE_SSL_CERTPROBLEM;
  }
  return CURLE_OK;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer.head_bytes += length;
  if (transfer.head_bytes > MAX_HEAD_BYTES) {
    transfer.abort = Abort::HeadTooLong;
    return 0;
  }
  const std::string_view line(data, length);
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) {  // 1xx heads are followed by the real one
      transfer.status = static_cast<std::uint16_t>(code > 65535 ? 65535 : code);
      transfer.head_at = Clock::now();
      transfer.last_data_at = *transfer.head_at;
      transfer.head.status = *transfer.status;
      if (code >= 300 && code < 400) {
        if (const auto location = transfer.head.header("location")) {
          transfer.head.redirect_url = resolve(transfer.url, *location).value_or("");
        }
      }
      if (transfer.on_head && *transfer.on_head && !(*transfer.on_head)(transfer.head)) {
        transfer.stopped = true;
        return 0;
      }
    } else {
      transfer.head_bytes = 0;
    }
  } else if (line.starts_with("HTTP/")) {
    transfer.head = HttpHead{};  // a new head begins
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    transfer.head.headers.emplace_back(ascii_lowercase(trim(line.substr(0, colon))),
                                       std::string(trim(line.substr(colon + 1))));
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer.last_data_at = Clock::now();
  if (!(*transfer.sink)(transfer.status.value_or(0), std::string_view(data, length))) {
    transfer.stopped = true;
    return 0;
  }
  return length;
}

// Called by curl at least about once a second while a transfer runs, and
// whenever data moves: the place for the time-outs curl has no option for.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t upload_total, curl_off_t uploaded) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.keep_going && *transfer.keep_going && !(*transfer.keep_going)()) {
    transfer.stopped = true;
    return 1;
  }
  const auto now = Clock::now();
  if (!transfer.sent_at) {
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer > 0 && uploaded >= upload_total) {
      transfer.sent_at = now;
    }
  }
  if (!transfer.head_at) {
    if (transfer.sent_at && now - *transfer.sent_at > transfer.timeouts.response_head) {
      transfer.abort = Abort::HeadTimeout;
      return 1;
    }
  } else if (transfer.body_timeout && now - *transfer.head_at > *transfer.body_timeout) {
    transfer.abort = Abort::BodyTimeout;
    return 1;
  } else if (transfer.stall_timeout && now - transfer.last_data_at > *transfer.stall_timeout) {
    transfer.abort = Abort::BodyStalled;
    return 1;
  }
  return 0;
}

std::string seconds_text(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  if (ms % 1000 != 0) {
    return std::to_string(ms) + " ms";
  }
  return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

// This client's description of a failed transfer.
std::string describe(CURLcode code, const Transfer& transfer) {
  switch (transfer.abort) {
    case Abort::HeadTimeout:
      return "the server sent no answer within " + seconds_text(transfer.timeouts.response_head);
    case Abort::BodyTimeout:
      return "the server did not send the whole answer within " +
             seconds_text(*transfer.body_timeout);
    case Abort::BodyStalled:
      return "the server stopped sending its answer for " + seconds_text(*transfer.stall_timeout);
    case Abort::HeadTooLong:
      return "the server's answer head is too long";
    case Abort::None:
      break;
  }
  if (!transfer.tls_failure->empty()) {
    return *transfer.tls_failure;
  }
  // A proxy that wants other credentials answers the tunnel request with 407
  // (some with 401); curl's own code for that differs between its versions.
  long connect_status = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_HTTP_CONNECTCODE, &connect_status);
  if (connect_status == 407 || connect_status == 401) {
    return PROXY_REFUSED_CREDENTIALS;
  }
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return MALFORMED_ADDRESS;
    case CURLE_UNSUPPORTED_PROTOCOL: {
      // Also what curl reports for an answer without an HTTP status line.
      curl_off_t connected = 0;
      curl_easy_getinfo(transfer.handle, CURLINFO_CONNECT_TIME_T, &connected);
      return connected > 0 || transfer.tls_started ? "the server's answer is not valid HTTP"
                                                   : MALFORMED_ADDRESS;
    }
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "the proxy's name could not be resolved";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "the server's name could not be resolved";
    case CURLE_COULDNT_CONNECT:
      return "the server could not be reached";
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t handshaken = 0;
      curl_easy_getinfo(transfer.handle, CURLINFO_APPCONNECT_TIME_T, &handshaken);
      if (transfer.tls_started && handshaken == 0) {
        return std::string(TLS_WOULD_BLOCK);
      }
      return "the connection to the server timed out";
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return "the TLS handshake with the server failed";
    case CURLE_GOT_NOTHING:
      return "the server closed the connection without answering";
    case CURLE_PARTIAL_FILE:
      return "the connection closed before the whole answer arrived";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_BAD_CONTENT_ENCODING:
      return "the server's answer is not valid HTTP";
    case CURLE_SEND_ERROR:
      return "sending the request failed";
    case CURLE_RECV_ERROR:
      return "reading the answer failed";
    case CURLE_OUT_OF_MEMORY:
      return "out of memory";
    default:
      return "the request to the server failed";
  }
}

// Whether a failed exchange broke off after its connection stood, or never
// got one; trust and pin refusals, answers that are not HTTP and the overall
// body limit are neither.
void classify(CURLcode code, const Transfer& transfer, HttpOutcome& outcome) {
  if (transfer.abort == Abort::BodyStalled || transfer.abort == Abort::HeadTimeout) {
    outcome.broken = true;
    return;
  }
  if (transfer.abort != Abort::None || !transfer.tls_failure->empty()) {
    return;
  }
  switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      outcome.broken = true;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
      outcome.unreachable = true;
      break;
    default:
      break;
  }
}

HttpOutcome failed(std::string error) {
  HttpOutcome outcome;
  outcome.error = std::move(error);
  return outcome;
}

// The request's headers as curl takes them, with an empty "Expect:" for a
// POST (no "100-continue" round trip before the body); nothing when memory
// runs out.
std::optional<SlistPtr> header_list(const HttpRequest& request) {
  curl_slist* raw_headers = nullptr;
  bool headers_ok = true;
  const auto append = [&](const char* header) {
    curl_slist* next = curl_slist_append(raw_headers, header);
    headers_ok = headers_ok && next != nullptr;
    raw_headers = next ? next : raw_headers;
  };
  for (const std::string& header : request.headers) {
    append(header.c_str());
  }
  if (request.body) {
    append("Expect:");
  }
  SlistPtr headers(raw_headers);
  if (!headers_ok) {
    return std::nullopt;
  }
  return headers;
}

// Sets up a freshly reset handle for one request: the request itself, TLS
// through the connector, the proxy, and the callbacks, which all share
// `transfer`. False when curl refuses an option.
bool set_options(CURL* easy, const HttpRequest& request, const std::string& user_agent,
                 curl_slist* headers, const std::optional<ProxySettings>& proxy,
                 Transfer& transfer) {
  bool set = true;
  const auto opt = [&](CURLoption option, auto value) {
    set = set && curl_easy_setopt(easy, option, value) == CURLE_OK;
  };
  opt(CURLOPT_URL, request.url.c_str());
  opt(CURLOPT_PROTOCOLS_STR, "https");
  opt(CURLOPT_NOSIGNAL, 1L);
  opt(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  opt(CURLOPT_USERAGENT, user_agent.c_str());
  opt(CURLOPT_HTTPHEADER, headers);
  if (request.body) {
    opt(CURLOPT_POST, 1L);
    opt(CURLOPT_POSTFIELDS, request.body->data());
    opt(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  // TLS: the connector decides trust; curl's compiled-in bundle must not.
  opt(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  opt(CURLOPT_SSL_VERIFYPEER, 1L);
  opt(CURLOPT_SSL_VERIFYHOST, 2L);
  opt(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  opt(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  opt(CURLOPT_SSL_SESSIONID_CACHE, 0L);  // every new connection is checked in full
  if (!transfer.pinned) {
    // A connection without the pin check serves this request alone.
    opt(CURLOPT_FRESH_CONNECT, 1L);
    opt(CURLOPT_FORBID_REUSE, 1L);
  }
  opt(CURLOPT_SSL_CTX_FUNCTION, on_ssl_context);
  opt(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&transfer));
  if (proxy) {
    opt(CURLOPT_PROXY, proxy->url.c_str());  // libcurl keeps copies of both
    if (!proxy->exceptions.empty()) {
      opt(CURLOPT_NOPROXY, proxy->exceptions.c_str());
    }
  }
  opt(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(transfer.timeouts.connect.count()));
  opt(CURLOPT_HEADERFUNCTION, on_header);
  opt(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
  opt(CURLOPT_WRITEFUNCTION, on_body);
  opt(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  opt(CURLOPT_NOPROGRESS, 0L);
  opt(CURLOPT_XFERINFOFUNCTION, on_progress);
  opt(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
  if (request.receive_buffer > 0) {
    opt(CURLOPT_BUFFERSIZE,
        static_cast<long>(std::min<std::size_t>(request.receive_buffer, CURL_MAX_READ_SIZE)));
  }
  return set;
}

// What a finished transfer comes to; read before the handle is reset, since
// the description asks the handle about the connection.
HttpOutcome outcome_of(CURLcode code, const Transfer& transfer) {
  HttpOutcome outcome;
  outcome.status = transfer.status;
  outcome.stopped = transfer.stopped;
  if (code != CURLE_OK && !transfer.stopped) {
    outcome.error = describe(code, transfer);
    outcome.timed_out = code == CURLE_OPERATION_TIMEDOUT || transfer.abort == Abort::HeadTimeout ||
                        transfer.abort == Abort::BodyTimeout ||
                        transfer.abort == Abort::BodyStalled;
    classify(code, transfer, outcome);
  }
  return outcome;
}

// The proxy a request goes through, for the log: the system's choice, else
// the one the environment names for https; empty when it goes direct.
std::string proxy_in_use(const std::optional<ProxySettings>& chosen) {
  if (chosen) {
    return chosen->url;
  }
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      return value;
    }
  }
  return {};
}

}  // namespace

std::optional<std::string> HttpHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Idle handles; each keeps its own idle connections for reuse.
struct HttpClient::Pool {
  std::mutex mutex;
  std::vector<EasyPtr> idle;  // guarded by mutex

  EasyPtr take() {
    {
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        EasyPtr handle = std::move(idle.back());
        idle.pop_back();
        return handle;
      }
    }
    return EasyPtr(curl_easy_init());
  }
  void give_back(EasyPtr handle) {
    std::lock_guard lock(mutex);
    if (idle.size() < MAX_IDLE_HANDLES) {
      idle.push_back(std::move(handle));
    }
  }
};

HttpClient::HttpClient(PinnedTls tls, std::string user_agent, HttpTimeouts timeouts, ProxyLog log)
    : tls_(std::move(tls)),
      user_agent_(std::move(user_agent)),
      timeouts_(timeouts),
      log_(log ? std::move(log) : [](std::string_view) {}),
      pool_(std::make_unique<Pool>()) {
  global_init();
}

HttpClient::~HttpClient() = default;

HttpOutcome HttpClient::perform(const HttpRequest& request, const BodySink& sink) const {
  const auto url = parse_url(request.url);
  if (!url) {
    return failed(MALFORMED_ADDRESS);
  }
  if (url->scheme != "https") {
    return failed(std::string(NOT_HTTPS));
  }
  EasyPtr handle = pool_->take();
  if (!handle) {
    return failed(SETUP_FAILED);
  }
  CURL* easy = handle.get();
  // Forgets the previous request's settings; idle connections stay.
  curl_easy_reset(easy);

  Transfer transfer;
  transfer.handle = easy;
  transfer.tls = &tls_;
  transfer.url = request.url;
  transfer.host = url->host;
  transfer.pinned = request.release_server || tls_.pins_host(url->host);
  transfer.sink = &sink;
  transfer.on_head = &request.on_head;
  transfer.timeouts = timeouts_;
  transfer.body_timeout = request.body_timeout;
  transfer.stall_timeout = request.stall_timeout;
  transfer.keep_going = &request.keep_going;

  const std::optional<SlistPtr> headers = header_list(request);
  if (!headers) {
    return failed("out of memory");
  }
  // The environment is read for every request; the system is asked once.
  std::call_once(system_proxy_once_, [&] { system_proxy_ = system_proxy_for(request.url, log_); });
  const std::optional<ProxySettings> proxy = proxy_for_requests(std::getenv, system_proxy_);
  if (!set_options(easy, request, user_agent_, headers->get(), proxy, transfer)) {
    return failed(SETUP_FAILED);
  }

  const CURLcode code = curl_easy_perform(easy);
  HttpOutcome outcome = outcome_of(code, transfer);
  if (outcome.error == PROXY_REFUSED_CREDENTIALS) {
    log_("proxy " + proxy_without_credentials(proxy_in_use(proxy)) + ": " + outcome.error);
  }
  // The transfer's callbacks point into this frame: detach them before the
  // handle waits in the pool.
  curl_easy_reset(easy);
  pool_->give_back(std::move(handle));
  return outcome;
}

}  // namespace marovane
