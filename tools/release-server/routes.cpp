/*
 * Answers the installer's requests and bends the answers as the fault switches say. Each handler
 * takes a copy of its endpoint's switches at the start, so a change made meanwhile affects later
 * requests only. The JSON endpoints build their normal answer first and let apply_common override
 * it last; downloads go through a content provider that shortens, pads, slows or cuts the file.
 * Requests to these endpoints, and those no route matches, are logged before they are handled.
 * Handlers run on several threads: mutex_ guards the log, the second signer, the single-cut flag
 * and the tag counter, while the byte counter is atomic.
 */
#include "routes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "core/constants.hpp"
#include "signature/canonical_json.hpp"

namespace marovane::release_server {
namespace {

constexpr std::string_view AUTHORIZE_SCHEMA = "marovane-installer-authorize-v1";
constexpr std::string_view SIG_ALG = "RSA-PSS-SHA256-v1";
// The log is bounded in both directions: the oldest request is dropped when it is full, and a body
// is kept up to the length below.
constexpr size_t MAX_RECORDED_REQUESTS = 10000;
constexpr size_t MAX_RECORDED_BODY = 65536;
constexpr size_t DOWNLOAD_CHUNK = 262144;
// Used when chunk_delay_ms is set, so the pauses fall more often: 1 MiB takes at least 16 chunks,
// which at 100 ms each is 1.6 seconds or more.
constexpr size_t SLOW_DOWNLOAD_CHUNK = 65536;

std::string iso_utc_now(long long skew_seconds) {
  // A negative skew gives a time in the past: -3600 is one hour ago.
  std::time_t now = std::time(nullptr) + static_cast<std::time_t>(skew_seconds);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

void send_json(httplib::Response& response, int status, const Json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

void send_error(httplib::Response& response, int status, const std::string& text) {
  send_json(response, status, Json{{"error", text}});
}

// Members named in `changes` are set to the given value; a null value removes the member.
void apply_members(Json& answer, const Json& changes) {
  // Works on top-level members only. A change to "issuer" replaces that whole object, so its other
  // members are lost unless the change repeats them.
  for (const auto& [name, value] : changes.items()) {
    if (value.is_null()) {
      answer.erase(name);
    } else {
      answer[name] = value;
    }
  }
}

// Sleeps on the worker thread of this request. The request is already in the log by then, so a
// test can see it arrive while the answer is still held back.
void hold_back(const Json& faults) {
  if (auto delay = faults.find("delay_ms"); delay != faults.end()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay->get<long long>()));
  }
}

// The body as it stands, sent one byte at a time with a pause before each,
// under the full Content-Length: a server that is never quite silent.
void trickle_body(std::chrono::milliseconds pause, httplib::Response& response) {
  // The library calls the provider after the handler has returned, so the text must be owned by
  // the lambda and not by this function.
  auto body = std::make_shared<std::string>(std::move(response.body));
  const std::string type = response.get_header_value("Content-Type");
  response.body.clear();
  // The provider call adds its own Content-Type, and the old one would stay beside it. The value
  // is copied above before the header goes.
  response.headers.erase("Content-Type");
  response.set_content_provider(body->size(), type.empty() ? "application/json" : type,
                                [body, pause](size_t offset, size_t, httplib::DataSink& sink) {
                                  std::this_thread::sleep_for(pause);
                                  // One byte is written even when more is asked for; the library
                                  // calls again with the next offset. A body of 5 bytes with a
                                  // pause of 200 ms takes about a second.
                                  return sink.write(body->data() + offset, 1);
                                });
}

// A time as HTTP writes it: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string http_date(std::time_t time) {
  std::tm tm{};
  gmtime_r(&time, &tm);
  // Written out because HTTP wants the English names, while those from strftime follow the locale.
  static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[tm.tm_wday],
                tm.tm_mday, MONTHS[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// The first and last byte of a Range header naming one range from a given
// first byte ("bytes=N-" or "bytes=N-M" with M >= N); nothing for any other
// form, which the server then ignores.
std::optional<std::pair<std::uint64_t, std::uint64_t>> single_range(const std::string& header) {
  // "bytes=100-199" gives 100 and 199. "bytes=-500" has its dash at position 0 and gives nothing,
  // and so does "bytes=0-1,5-6", because "1,5-6" is not a number.
  const std::string prefix = "bytes=";
  if (header.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string spec = header.substr(prefix.size());
  const auto dash = spec.find('-');
  if (dash == std::string::npos || dash == 0) return std::nullopt;
  const auto number = [](const std::string& text) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text left over after the digits, and a value too large for 64 bits, both count as no number.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
  };
  const auto first = number(spec.substr(0, dash));
  const std::string rest = spec.substr(dash + 1);
  // An open end becomes the largest value; download() cuts it to the last byte of the file.
  const auto last = rest.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : number(rest);
  if (!first || !last || *last < *first) return std::nullopt;
  return std::pair{*first, *last};
}

// A nonce that differs from the one sent in its last character.
std::string wrong_nonce(std::string nonce) {
  // With no character to change, any text that is not empty will differ. Otherwise "ab0" becomes
  // "ab1" and "abf" becomes "ab0".
  if (nonce.empty()) return std::string(48, '0');
  nonce.back() = nonce.back() == '0' ? '1' : '0';
  return nonce;
}

}  // namespace

Routes::Handler Routes::recorded(Handler handler) {
  // The wrapper keeps this pointer, so the Routes object must outlive the server it is installed
  // on.
  return [this, handler = std::move(handler)](const httplib::Request& request,
                                              httplib::Response& response) {
    // Logged before the handler runs, so delayed, failed and cut answers leave an entry too.
    record(request);
    handler(request, response);
  };
}

void Routes::record(const httplib::Request& request) {
  Json headers = Json::object();
  for (const auto& [name, value] : request.headers) {
    std::string lower = name;
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Headers httplib adds to the request itself are not what the client sent.
    if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" ||
        lower == "local_port") {
      continue;
    }
    // A header sent twice arrives as two entries. They are joined in the usual HTTP way, so "1"
    // and "2" are logged as "1, 2".
    if (headers.contains(lower)) {
      headers[lower] = headers[lower].get<std::string>() + ", " + value;
    } else {
      headers[lower] = value;
    }
  }
  // The body is repaired after it is shortened, because the cut can split a character and the JSON
  // writer refuses invalid UTF-8. The entry is built before the lock is taken, to keep the locked
  // part short.
  Json entry{{"method", request.method},
             {"path", request.path},
             {"target", request.target},
             {"headers", std::move(headers)},
             {"body", repair_utf8(request.body.substr(0, MAX_RECORDED_BODY))}};
  std::lock_guard lock(mutex_);
  if (requests_.size() == MAX_RECORDED_REQUESTS) requests_.pop_front();
  requests_.push_back(std::move(entry));
}

// The order of registration counts: the library uses the first pattern that matches, so the
// catch-all routes must come last.
void Routes::install(httplib::Server& server) {
  server.Post("/api/v1/installer/preflight",
              recorded([this](const auto& q, auto& r) { preflight(q, r); }));
  server.Post("/api/v1/installer/authorize",
              recorded([this](const auto& q, auto& r) { authorize(q, r); }));
  server.Get("/api/v1/updates/downloads",
             recorded([this](const auto& q, auto& r) { downloads(q, r); }));
  // The group matches a single path segment, which download() reads as the file name.
  server.Get("/api/v1/installer/download/([^/]+)",
             recorded([this](const auto& q, auto& r) { download(q, r, false); }));
  server.Get("/api/v1/installer/mirror/([^/]+)",
             recorded([this](const auto& q, auto& r) { download(q, r, true); }));
  // The control endpoints answer on the HTTPS port as well. They are not wrapped in recorded(), so
  // a test's own control calls do not appear in the log.
  install_control(server);
  // Recorded as well, so a test can notice a request to a path the client should not use.
  Handler not_found = recorded([](const auto&, auto& r) { send_error(r, 404, "not found"); });
  server.Get(".*", not_found);
  server.Post(".*", not_found);
  server.Put(".*", not_found);
  server.Delete(".*", not_found);
  server.Patch(".*", not_found);
  server.Options(".*", not_found);
}

void Routes::install_control(httplib::Server& server) {
  server.Get("/__control/faults",
             [this](const auto&, auto& r) { send_json(r, 200, faults_.get()); });
  server.Post("/__control/faults", [this](const httplib::Request& q, httplib::Response& r) {
    Json faults = Json::parse(q.body, nullptr, false);
    if (faults.is_discarded()) return send_error(r, 400, "the faults are not JSON");
    // A refused set leaves both the old switches and the single-cut flag as they were.
    if (auto set = faults_.set(std::move(faults)); !set) return send_error(r, 400, set.error());
    {
      // A new fault set arms cut_once again, even when it equals the old one.
      std::lock_guard lock(mutex_);
      cut_done_ = false;
    }
    send_json(r, 200, faults_.get());
  });
  server.Get("/__control/stats", [this](const auto&, auto& r) {
    send_json(r, 200, Json{{"download_bytes_sent", bytes_sent_->load()}});
  });
  server.Get("/__control/requests", [this](const auto&, auto& r) {
    Json list = Json::array();
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock and sent after it is released, so writing a long log as text does
      // not hold up other requests.
      for (const auto& entry : requests_) list.push_back(entry);
    }
    send_json(r, 200, list);
  });
  server.Post("/__control/reset", [this](const auto&, auto& r) {
    (void)faults_.set(Json::object());
    {
      std::lock_guard lock(mutex_);
      // The tag counter is not reset, so a tag made by change_etag after a reset still differs
      // from earlier ones.
      requests_.clear();
      cut_done_ = false;
    }
    bytes_sent_->store(0);
    send_json(r, 200, Json{{"ok", true}});
  });
}

std::string Routes::base_url(const httplib::Request& request) const {
  // A configured origin wins. Otherwise the Host header is used with its port, so the URLs point
  // back to the address the client used; the listening port serves only when that header is
  // missing.
  if (!settings_.public_url.empty()) return settings_.public_url;
  std::string host = request.get_header_value("Host");
  if (host.empty()) host = "127.0.0.1:" + std::to_string(settings_.port);
  return "https://" + host;
}

Result<const Signer*> Routes::other_signer() {
  std::lock_guard lock(mutex_);
  // Made on first use, since generating a 4096-bit key is slow and few requests need it. The lock
  // is held meanwhile, so requests arriving together get the same key. Nothing here replaces the
  // signer afterwards, so the returned pointer stays good once the lock is gone. A failure is not
  // kept, and the next call tries again.
  if (!other_signer_) {
    auto made = std::filesystem::exists(settings_.other_signing_key)
                    ? Signer::from_pem_file(settings_.other_signing_key)
                    : Signer::generate(4096);
    if (!made) return Failure{made.error()};
    other_signer_.emplace(std::move(*made));
  }
  return &*other_signer_;
}

bool Routes::apply_common(const Json& faults, httplib::Response& response) const {
  bool replaced = false;
  // Each switch works alone: "status" 503 without "body" sends the normal answer under status 503,
  // and "body" without "status" keeps the status already chosen.
  if (auto body = faults.find("body"); body != faults.end()) {
    response.set_content(body->get<std::string>(),
                         faults.value("content_type", std::string("text/html; charset=utf-8")));
    replaced = true;
  }
  if (auto status = faults.find("status"); status != faults.end()) {
    response.status = status->get<int>();
  }
  // Last, because it takes over whatever body the response holds by now, the replaced one
  // included.
  if (auto trickle = faults.find("trickle_ms"); trickle != faults.end()) {
    trickle_body(std::chrono::milliseconds(trickle->get<long long>()), response);
  }
  return replaced;
}

void Routes::send_signed(Json answer, const Json& faults, const std::string& nonce,
                         httplib::Response& response) {
  // The order of steps separates two kinds of fault. Members changed by "set" are in place before
  // signing, so the signature matches them; members changed by "tamper" are altered afterwards, so
  // it does not follow them.
  answer["nonce"] = faults.value("wrong_nonce", false) ? wrong_nonce(nonce) : nonce;
  // A fixed "server_time" wins over "clock_skew", which then has no effect.
  answer["server_time"] = faults.contains("server_time")
                              ? faults["server_time"].get<std::string>()
                              : iso_utc_now(faults.value("clock_skew", 0LL));
  answer["issuer"] =
      Json{{"environment", faults.value("issuer_environment", settings_.environment)},
           {"signing_key_sha256", faults.value("issuer_key_sha256", signer_.key_sha256())}};
  if (auto set = faults.find("set"); set != faults.end()) apply_members(answer, *set);

  const Signer* signer = &signer_;
  if (faults.value("sign_with_other_key", false)) {
    auto other = other_signer();
    if (!other) return send_error(response, 500, other.error());
    signer = *other;
  }
  // A covered floating-point member has no canonical form; such an answer is
  // refused before its signature is looked at, so any valid signature will do.
  auto form = signed_form(answer);
  auto signature =
      signer->sign_base64(form ? *form : std::string("{}"), faults.value("salt_length", -1));
  if (!signature) return send_error(response, 500, signature.error());
  // These members are added after the signed text was made, so it does not include them.
  answer["sig_alg"] = SIG_ALG;
  answer["sig_version"] = 1;
  answer["signature"] = *signature;
  if (auto tamper = faults.find("tamper"); tamper != faults.end()) apply_members(answer, *tamper);
  send_json(response, 200, answer);
}

void Routes::preflight(const httplib::Request& request, httplib::Response& response) {
  Json faults = faults_.endpoint("preflight");
  hold_back(faults);
  Json body = Json::parse(request.body, nullptr, false);
  // Text that is not JSON gives a discarded value, which is no object either, so one check covers
  // both cases.
  if (!body.is_object()) {
    send_error(response, 400, "the request is not a JSON object");
  } else {
    send_signed(Json::object(), faults, body.value("nonce", std::string()), response);
  }
  // Outside the branches, so the switches also override an error answer.
  apply_common(faults, response);
}

void Routes::authorize(const httplib::Request& request, httplib::Response& response) {
  Json faults = faults_.endpoint("authorize");
  hold_back(faults);
  Json body = Json::parse(request.body, nullptr, false);
  auto packages = packages_.list();
  // Points into packages, which must therefore live until the answer is built. It stays null after
  // each error answer below, and that keeps the signed answer from overwriting the error.
  const PackageFile* chosen = nullptr;
  if (!body.is_object()) {
    send_error(response, 400, "the request is not a JSON object");
  } else if (!packages) {
    send_error(response, 500, packages.error());
  } else if (body.value("platform", Json()) != PLATFORM_NAME) {
    send_error(response, 404, "no package for this platform");
  } else {
    auto version = body.find("version");
    for (const auto& package : *packages) {
      // Without a version the first package matches, which is the newest because list() sorts that
      // way. A version is compared as text, so "1.0" does not find "1.00", and one that is not a
      // string matches nothing and ends in 404.
      if (version == body.end() || (version->is_string() && *version == package.version)) {
        chosen = &package;
        break;
      }
    }
    if (!chosen) send_error(response, 404, "no such package");
  }
  if (chosen) {
    Json answer{
        {"schema", AUTHORIZE_SCHEMA},
        {"platform", PLATFORM_NAME},
        {"version", chosen->version},
        {"filename", chosen->filename},
        {"size_bytes", chosen->size_bytes},
        {"sha256", chosen->sha256},
        {"download_url", base_url(request) + "/api/v1/installer/download/" + chosen->filename}};
    send_signed(std::move(answer), faults, body.value("nonce", std::string()), response);
  }
  apply_common(faults, response);
}

void Routes::downloads(const httplib::Request& request, httplib::Response& response) {
  Json faults = faults_.endpoint("downloads");
  hold_back(faults);
  // The first source that exists wins: the "document" switch, then releases.json, then a document
  // built from the folder. The file's text is sent without parsing, so a test can serve any
  // content through it.
  if (auto document = faults.find("document"); document != faults.end()) {
    send_json(response, 200, *document);
  } else if (auto text = packages_.releases_document()) {
    response.status = 200;
    response.set_content(*text, "application/json");
  } else if (auto packages = packages_.list()) {
    send_json(response, 200,
              downloads_document(*packages, std::string(PLATFORM_NAME), base_url(request)));
  } else {
    send_error(response, 500, packages.error());
  }
  apply_common(faults, response);
}

// Asking uses up the single cut, so call this once for each answer that will really carry a body.
// Without cut_once every answer is cut.
bool Routes::cut_this_answer(const Json& faults) {
  if (!faults.contains("cut_after")) return false;
  if (!faults.value("cut_once", false)) return true;
  std::lock_guard lock(mutex_);
  // The flag is read and set in one step under the lock. The first caller gets false back and
  // cuts; later ones get true and send the whole body.
  return !std::exchange(cut_done_, true);
}

void Routes::download(const httplib::Request& request, httplib::Response& response, bool mirror) {
  Json faults = faults_.endpoint("download");
  hold_back(faults);
  // This handler answers Range itself (or ignores it on purpose); the library
  // would otherwise cut every body with a content provider to the range.
  const_cast<httplib::Request&>(request).ranges.clear();
  // These two switches replace the package altogether. The "fault" text is a filler that
  // apply_common overwrites when a body is given.
  int status = faults.value("status", 200);
  if (status != 200 || faults.contains("body")) {
    send_error(response, status, "fault");
    apply_common(faults, response);
    return;
  }
  const std::string name = request.matches[1];
  // The mirror route ignores the switch, so a redirect to it ends after one hop. "loop" names the
  // requested path itself and therefore never ends.
  if (auto redirect = faults.find("redirect"); redirect != faults.end() && !mirror) {
    const std::string kind = redirect->get<std::string>();
    const std::string path = "/api/v1/installer/mirror/" + name;
    response.status = 302;
    const std::string port = std::to_string(settings_.port);
    response.set_header("Location", kind == "loop"        ? base_url(request) + request.path
                                    : kind == "http"      ? "http://127.0.0.1:" + port + path
                                    : kind == "localhost" ? "https://localhost:" + port + path
                                                          : base_url(request) + path);
    return;
  }
  auto path = packages_.file(name);
  // The file is opened once, and size, date and bytes all come from this descriptor. If the name
  // is given to another file during the download, the answer still describes and sends the one
  // opened here.
  int fd = path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC) : -1;
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    if (fd >= 0) ::close(fd);
    return send_error(response, 404, "no such package");
  }

  // One per response; the content provider runs on this request's worker thread only.
  struct Body {
    int fd;
    std::uint64_t file_size;
    std::uint64_t start = 0;  // file offset of the body's first byte
    std::optional<std::uint64_t> cut_after;
    long long chunk_delay_ms;
    std::vector<char> buffer;
    std::shared_ptr<std::atomic<std::uint64_t>> sent;
    // The descriptor is closed when the last holder of the Body goes. That covers a finished
    // answer, a dropped connection and the early return for status 416.
    ~Body() { ::close(fd); }
  };
  auto body = std::make_shared<Body>();
  body->fd = fd;
  body->file_size = static_cast<std::uint64_t>(info.st_size);
  body->chunk_delay_ms = faults.value("chunk_delay_ms", 0LL);
  body->buffer.resize(body->chunk_delay_ms > 0 ? SLOW_DOWNLOAD_CHUNK : DOWNLOAD_CHUNK);
  body->sent = bytes_sent_;

  // Validators: the file's size and modification time, or a new tag for
  // every answer (a file replaced between answers).
  std::string etag = "\"" + std::to_string(info.st_size) + "-" +
                     std::to_string(info.st_mtim.tv_sec) + "." +
                     std::to_string(info.st_mtim.tv_nsec);
  if (faults.value("change_etag", false)) {
    // The counter gives each answer its own tag: a file of 1000 bytes might get "1000-5.7-1" and
    // then "1000-5.7-2". A client resuming with the first tag no longer matches and receives the
    // whole file.
    std::lock_guard lock(mutex_);
    etag += "-" + std::to_string(++answers_);
  }
  etag += "\"";
  const std::string last_modified = http_date(info.st_mtim.tv_sec);
  const bool ignore_range = faults.value("ignore_range", false);

  std::uint64_t length = body->file_size;
  status = 200;
  if (auto range = single_range(request.get_header_value("Range")); range && !ignore_range) {
    const std::string if_range = request.get_header_value("If-Range");
    // A resume condition that matches neither the tag nor the date means the client's part belongs
    // to another file, so the range is dropped and the whole file goes out with status 200.
    if (if_range.empty() || if_range == etag || if_range == last_modified) {
      // Also catches each range on an empty file, which keeps the subtraction below from wrapping
      // around at size 0.
      if (range->first >= body->file_size) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(body->file_size));
        return;
      }
      // For a file of 1000 bytes, "bytes=900-" gives last 999, length 100 and the header "bytes
      // 900-999/1000".
      const std::uint64_t last = std::min(range->second, body->file_size - 1);
      body->start = range->first;
      length = last - range->first + 1;
      status = 206;
      response.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                               std::to_string(last) + "/" +
                                               std::to_string(body->file_size));
    }
  }
  if (!ignore_range) response.set_header("Accept-Ranges", "bytes");
  response.set_header("ETag", etag);
  response.set_header("Last-Modified", last_modified);
  // Counted from the first byte of the body, not of the file: with a range starting at 900 and
  // cut_after 50, bytes 900 to 949 are sent.
  if (cut_this_answer(faults)) body->cut_after = faults["cut_after"].get<std::uint64_t>();

  std::uint64_t short_by = faults.value("short_by", std::uint64_t{0});
  // Never goes below 0, since the unsigned subtraction would wrap. A range of 100 bytes with
  // short_by 30 announces 70 bytes, while Content-Range, set above, still names the full range.
  length = short_by < length ? length - short_by : 0;
  length += faults.value("extra_bytes", std::uint64_t{0});

  response.set_content_provider(
      static_cast<size_t>(length), "application/octet-stream",
      [body](size_t offset, size_t remaining, httplib::DataSink& sink) {
        // Returning false drops the connection: that is how the body is cut.
        if (body->cut_after && offset >= *body->cut_after) return false;
        size_t count = std::min(remaining, body->buffer.size());
        // Trims the last piece so that the cut falls on the exact byte. With cut_after 300000 and
        // the large buffer, full reads give pieces of 262144 and 37856 bytes, and the next call
        // returns false.
        if (body->cut_after) count = std::min<size_t>(count, *body->cut_after - offset);
        if (body->chunk_delay_ms > 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(body->chunk_delay_ms));
        }
        const std::uint64_t at = body->start + offset;
        // Extra bytes asked for after a range that stops before the end of the file are read from
        // the file; zeros start only past its end.
        if (at < body->file_size) {
          count = std::min<size_t>(count, body->file_size - at);
          ssize_t n;
          do {
            n = ::pread(body->fd, body->buffer.data(), count, static_cast<off_t>(at));
          } while (n < 0 && errno == EINTR);
          // A read of 0 bytes means the file has become shorter since its size was taken. The
          // announced length can no longer be met, so the connection is dropped.
          if (n <= 0) return false;
          // A short read is no error: the library calls again with the offset moved on by what was
          // written.
          count = static_cast<size_t>(n);
        } else {
          std::fill_n(body->buffer.begin(), count, '\0');  // the extra bytes
        }
        if (!sink.write(body->buffer.data(), count)) return false;
        // Counted after the write succeeds, zeros included, so the total in the stats covers what
        // the connection accepted.
        body->sent->fetch_add(count);
        return true;
      });
  // Set by hand because the ranges were cleared above, so the library has no range from which to
  // choose 206 itself.
  response.status = status;
}

}  // namespace marovane::release_server
