// The development release server seen from outside: its answers are signed so
// that openssl verifies them over the canonical form, and each fault switch
// changes what a client receives.
#include "release_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/sha.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>

#include "build_settings.hpp"
#include "child_process.hpp"
#include "core/hex.hpp"
#include "e2e_paths.hpp"
#include "headless_host.hpp"
#include "tls_probe.hpp"

namespace marovane::e2e {
namespace {

using namespace std::chrono_literals;

// Checks the release server with tools that share no code with the installer's client: httplib for
// the requests, the openssl program for the signatures and tls_probe for the handshakes. One
// server and three packages serve the whole suite, and SetUp resets the server so that no fault or
// recorded request passes from one test to the next. A typical test switches a fault on, sends a
// request and compares the answer. The HeadlessHostSupport tests at the end stand apart from that
// fixture and check how a host process is started, fed and read.
constexpr int MAX_SALT = 478;  // emLen - hLen - 2 for the 4096-bit development key
// Forty-eight hex digits, the length the wrong-nonce case expects back.
const std::string NONCE = "0123456789abcdef0123456789abcdef0123456789abcdef";

// A fixed seed gives the same bytes on every run; each 32-bit output of the generator is cut down
// to one byte.
std::string random_bytes(size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return hex_lower(std::span<const unsigned char>(digest, sizeof digest));
}

// Replaces an existing file; the temporary stream is flushed and closed before the function
// returns.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SSZ", or -1.
long long parse_utc(const std::string& text) {
  std::tm tm{};
  char zone = 0;
  // All seven conversions must succeed, the last being the zone letter; a time without a zone
  // fills only six and gives -1.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &zone) != 7 ||
      zone != 'Z') {
    return -1;
  }
  // std::tm counts years from 1900 and months from 0, so January 2026 becomes 126 and 0.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm reads the fields as UTC, where mktime would apply the local time zone.
  return static_cast<long long>(timegm(&tm));
}

// Runs openssl with dir as its working folder, so the arguments can be bare file names. Gives its
// exit status, or -1 when it cannot be started or does not end within 60 seconds; callers take
// anything but 0 as a failure.
int run(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  auto child = ChildProcess::spawn(
      SpawnSpec{"/usr/bin/openssl", args, inherited_environment(), dir / "openssl.log", dir});
  if (!child) return -1;
  return (*child)->wait(60s).value_or(-1);
}

}  // namespace

class ReleaseServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto folder = make_scratch_dir("marovane-release-server-test");
    ASSERT_TRUE(folder) << folder.error();
    folder_ = new std::filesystem::path(*folder);
    // Kept in memory so that downloads can be compared with it byte for byte.
    newest_ = new std::string(random_bytes(300000, 1));
    // As text "2.10.0" sorts before "2.9", so these names show whether versions are compared by
    // number.
    write_file(*folder_ / "marovane-2.10.0.dmg", *newest_);
    write_file(*folder_ / "marovane-2.9.dmg", random_bytes(1000, 2));
    write_file(*folder_ / "marovane-2.4.1.dmg", random_bytes(2000, 3));
    // Must not turn up in the listing, which expects exactly three versions.
    write_file(*folder_ / "notes.txt", "not a package");
    auto server = ReleaseServer::start({.packages = *folder_});
    ASSERT_TRUE(server) << server.error();
    // Ownership passes to the static pointer, and TearDownTestSuite deletes it.
    server_ = server->release();
  }

  static void TearDownTestSuite() {
    // The server goes before the folder it serves.
    delete server_;
    server_ = nullptr;
    if (folder_) std::filesystem::remove_all(*folder_);
    delete folder_;
    delete newest_;
  }

  void SetUp() override {
    // If the suite's setup failed there is no server, and the test stops here before using the
    // pointer.
    ASSERT_NE(server_, nullptr);
    auto reset = server_->reset();
    ASSERT_TRUE(reset) << reset.error();
  }

  // Fatal assertions need a function returning void, and they end only this helper: the calling
  // test goes on after a failure.
  void set_faults(const Json& faults) {
    auto set = server_->set_faults(faults);
    ASSERT_TRUE(set) << set.error();
  }

  // A new client for each call means a new connection and handshake, so certificate and TLS faults
  // take effect at once. It trusts the development CA and checks no key pin.
  static std::unique_ptr<httplib::SSLClient> client() {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", server_->port());
    client->set_ca_cert_path((dev_keys_dir() / "ca.pem").c_str());
    client->enable_server_certificate_verification(true);
    client->set_read_timeout(30);
    return client;
  }

  static httplib::Result post(const std::string& path, const Json& body) {
    return client()->Post(path.c_str(), body.dump(), "application/json; charset=utf-8");
  }

  // The nonce is the same in each request, so an answer can be compared with NONCE; version is
  // left out unless one is given.
  static Json request_body(std::optional<std::string> version = std::nullopt) {
    Json body{{"installer_version", "1.5.13"}, {"nonce", NONCE}, {"platform", "macos_arm64"}};
    if (version) body["version"] = *version;
    return body;
  }

  // openssl's verdict on the answer's signature over its canonical form. For
  // answers of ASCII strings and integers, the canonical form is exactly the
  // compact sorted text nlohmann writes.
  static bool openssl_verifies(Json answer, int salt_length) {
    // An answer without a signature counts as not verified, before any file is written.
    if (!answer.is_object() || !answer.contains("signature")) return false;
    auto dir = *folder_ / "verify";
    std::filesystem::create_directories(dir);
    write_file(dir / "signature.b64", answer["signature"].get<std::string>());
    // These three members describe the signature and are not covered by it. The answer was passed
    // by value, so the caller's copy keeps them.
    for (const char* name : {"signature", "sig_alg", "sig_version"}) answer.erase(name);
    write_file(dir / "form.txt", answer.dump());
    // -A makes openssl read the base64 as one long line, which is how the member holds it.
    if (run({"base64", "-d", "-A", "-in", "signature.b64", "-out", "signature.bin"}, dir) != 0) {
      return false;
    }
    // The salt length is given explicitly, so a valid signature made with another length is
    // rejected too.
    return run({"dgst", "-sha256", "-sigopt", "rsa_padding_mode:pss", "-sigopt",
                "rsa_pss_saltlen:" + std::to_string(salt_length), "-sigopt", "rsa_mgf1_md:sha256",
                "-verify", (dev_keys_dir() / "signing-pub.pem").string(), "-signature",
                "signature.bin", "form.txt"},
               dir) == 0;
  }

  static inline ReleaseServer* server_ = nullptr;
  static inline std::filesystem::path* folder_ = nullptr;
  static inline std::string* newest_ = nullptr;
};

TEST_F(ReleaseServerTest, answers_are_signed_over_the_canonical_form_with_the_maximal_salt) {
  auto preflight = post("/api/v1/installer/preflight", request_body());
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 200);
  Json answer = Json::parse(preflight->body);
  EXPECT_EQ(answer["nonce"], NONCE);
  EXPECT_EQ(answer["issuer"]["environment"], std::string(build::SERVER_ENVIRONMENT));
  EXPECT_EQ(answer["issuer"]["signing_key_sha256"], std::string(build::EMBEDDED_KEY_SHA256));
  EXPECT_EQ(answer["sig_alg"], "RSA-PSS-SHA256-v1");
  EXPECT_EQ(answer["sig_version"], 1);
  // A 4096-bit signature has 512 bytes, and base64 writes those as 171 groups of 4 characters, 684
  // in all.
  EXPECT_EQ(answer["signature"].get<std::string>().size(), 684u);
  // A malformed time parses to -1 and so fails here as well, being decades away.
  EXPECT_LE(std::abs(parse_utc(answer["server_time"]) - std::time(nullptr)), 5);
  EXPECT_TRUE(openssl_verifies(answer, MAX_SALT));
  // The same signature must fail at 32, which shows that the salt really has 512 - 32 - 2 = 478
  // bytes.
  EXPECT_FALSE(openssl_verifies(answer, 32));

  auto authorize = post("/api/v1/installer/authorize", request_body());
  ASSERT_TRUE(authorize);
  EXPECT_EQ(authorize->status, 200);
  Json package = Json::parse(authorize->body);
  EXPECT_EQ(package["schema"], "marovane-installer-authorize-v1");
  EXPECT_EQ(package["platform"], "macos_arm64");
  EXPECT_EQ(package["version"], "2.10.0");  // newest by number, not by text
  EXPECT_EQ(package["filename"], "marovane-2.10.0.dmg");
  EXPECT_EQ(package["size_bytes"], newest_->size());
  EXPECT_EQ(package["sha256"], sha256_hex(*newest_));
  EXPECT_EQ(package["download_url"],
            server_->base_url() + "/api/v1/installer/download/marovane-2.10.0.dmg");
  EXPECT_TRUE(openssl_verifies(package, MAX_SALT));

  auto download = client()->Get("/api/v1/installer/download/marovane-2.10.0.dmg");
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 200);
  // A plain comparison keeps 300000 random bytes out of the failure message.
  EXPECT_TRUE(download->body == *newest_);
}

TEST_F(ReleaseServerTest, authorize_names_the_chosen_version_or_answers_404) {
  // Neither the newest nor the oldest by position alone: the requested version has to decide.
  auto chosen = post("/api/v1/installer/authorize", request_body("2.4.1"));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(Json::parse(chosen->body)["filename"], "marovane-2.4.1.dmg");
  auto missing = post("/api/v1/installer/authorize", request_body("9.9"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  Json other_platform = request_body();
  // The newest package exists, so only the platform can cause this 404.
  other_platform["platform"] = "windows_x64";
  auto refused = post("/api/v1/installer/authorize", other_platform);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 404);
}

TEST_F(ReleaseServerTest, downloads_document_lists_packages_newest_first) {
  auto listing = client()->Get("/api/v1/updates/downloads");
  ASSERT_TRUE(listing);
  Json document = Json::parse(listing->body);
  EXPECT_EQ(document["version"], "2.10.0");
  EXPECT_TRUE(document["artifacts"]["macos_arm64"]["published_at"].is_string());
  // Two entries: the newest is described at the top level and not repeated here, and notes.txt is
  // ignored.
  ASSERT_EQ(document["previous"].size(), 2u);
  EXPECT_EQ(document["previous"][0]["version"], "2.9");
  EXPECT_EQ(document["previous"][1]["version"], "2.4.1");
  EXPECT_TRUE(document["previous"][1]["artifacts"].contains("macos_arm64"));

  // A served document replaces the built one verbatim.
  set_faults({{"downloads", {{"document", {{"version", "3.0"}, {"previous", 7}}}}}});
  // "previous" is a number here, so the server must pass the document on without checking its
  // shape.
  listing = client()->Get("/api/v1/updates/downloads");
  ASSERT_TRUE(listing);
  EXPECT_EQ(Json::parse(listing->body), (Json{{"version", "3.0"}, {"previous", 7}}));
}

TEST_F(ReleaseServerTest, signed_answer_faults) {
  struct Case {
    const char* name;
    Json faults;
    // Receives the raw text, because not every faulty body is JSON.
    std::function<void(int status, const std::string& body)> check;
  };
  auto answer_of = [](const std::string& body) { return Json::parse(body); };
  const std::vector<Case> cases{
      {"status keeps the signed body",
       {{"status", 503}},
       [&](int status, const std::string& body) {
         EXPECT_EQ(status, 503);
         // The signature still holds under a 503, so a client has to look at the status as well.
         EXPECT_TRUE(openssl_verifies(answer_of(body), MAX_SALT));
       }},
      {"clock skew",
       {{"clock_skew", -301}},
       [&](int, const std::string& body) {
         // The tolerance of 3 seconds covers the whole-second clock and the time the request
         // takes.
         long long skew = parse_utc(answer_of(body)["server_time"]) - std::time(nullptr);
         EXPECT_NEAR(static_cast<double>(skew), -301.0, 3.0);
         EXPECT_TRUE(openssl_verifies(answer_of(body), MAX_SALT));
       }},
      {"another key",
       {{"sign_with_other_key", true}},
       [&](int status, const std::string& body) {
         EXPECT_EQ(status, 200);
         // The size is the usual one, so only verification can tell this signature from a good
         // one.
         EXPECT_EQ(answer_of(body)["signature"].get<std::string>().size(), 684u);
         EXPECT_FALSE(openssl_verifies(answer_of(body), MAX_SALT));
       }},
      {"32-byte salt",
       {{"salt_length", 32}},
       [&](int, const std::string& body) {
         EXPECT_TRUE(openssl_verifies(answer_of(body), 32));
         EXPECT_FALSE(openssl_verifies(answer_of(body), MAX_SALT));
       }},
      {"another issuer",
       {{"issuer_environment", "production"}, {"issuer_key_sha256", std::string(64, 'a')}},
       [&](int, const std::string& body) {
         EXPECT_EQ(answer_of(body)["issuer"], (Json{{"environment", "production"},
                                                    {"signing_key_sha256", std::string(64, 'a')}}));
         // The false issuer is signed with the usual key, so the signature alone does not expose
         // it.
         EXPECT_TRUE(openssl_verifies(answer_of(body), MAX_SALT));
       }},
      {"wrong nonce",
       {{"wrong_nonce", true}},
       [&](int, const std::string& body) {
         std::string nonce = answer_of(body)["nonce"];
         // The right length with other digits: only comparing the values finds the fault.
         EXPECT_EQ(nonce.size(), 48u);
         EXPECT_NE(nonce, NONCE);
       }},
      {"members set before signing",
       {{"set", {{"version", "9.9"}, {"schema", nullptr}, {"size_bytes", 0}}}},
       [&](int, const std::string& body) {
         Json answer = answer_of(body);
         EXPECT_EQ(answer["version"], "9.9");
         // Setting a member to null removes it, rather than sending a null.
         EXPECT_FALSE(answer.contains("schema"));
         EXPECT_EQ(answer["size_bytes"], 0);
         EXPECT_TRUE(openssl_verifies(answer, MAX_SALT));
       }},
      {"a float in a covered member",
       {{"set", {{"size_bytes", 1.5}}}},
       [&](int, const std::string& body) {
         // Searched for in the raw text; openssl_verifies is left out because its canonical form
         // holds only for strings and integers.
         EXPECT_NE(body.find("\"size_bytes\":1.5"), std::string::npos) << body;
       }},
      {"members changed after signing",
       {{"tamper", {{"platform", "macos_x64"}}}},
       [&](int, const std::string& body) {
         EXPECT_EQ(answer_of(body)["platform"], "macos_x64");
         // The signature was made over the old platform and no longer fits.
         EXPECT_FALSE(openssl_verifies(answer_of(body), MAX_SALT));
       }},
      {"raw body",
       {{"body", "<html>busy</html>"}},
       [&](int status, const std::string& body) {
         EXPECT_EQ(status, 200);
         EXPECT_EQ(body, "<html>busy</html>");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The faults apply to this one route and replace those of the previous case.
    set_faults({{"authorize", c.faults}});
    auto response = post("/api/v1/installer/authorize", request_body());
    ASSERT_TRUE(response);
    c.check(response->status, response->body);
  }
}

TEST_F(ReleaseServerTest, delay_holds_the_response_head_back) {
  set_faults({{"preflight", {{"delay_ms", 400}}}});
  auto start = std::chrono::steady_clock::now();
  auto response = post("/api/v1/installer/preflight", request_body());
  ASSERT_TRUE(response);
  // Only a lower bound: a slow machine may take longer without failing the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
  EXPECT_EQ(response->status, 200);
}

TEST_F(ReleaseServerTest, download_faults_shape_the_body) {
  const std::string path = "/api/v1/installer/download/marovane-2.10.0.dmg";
  set_faults({{"download", {{"short_by", 10}}}});
  auto short_body = client()->Get(path.c_str());
  ASSERT_TRUE(short_body);
  // The request succeeds with 299990 bytes, so to the client this is a complete answer, unlike the
  // cut connection further down.
  EXPECT_EQ(short_body->body.size(), newest_->size() - 10);

  set_faults({{"download", {{"extra_bytes", 1}, {"chunk_delay_ms", 1}}}});
  auto long_body = client()->Get(path.c_str());
  ASSERT_TRUE(long_body);
  EXPECT_EQ(long_body->body.size(), newest_->size() + 1);
  // The file comes first and whole; the extra byte follows it.
  EXPECT_TRUE(long_body->body.starts_with(*newest_));

  set_faults({{"download", {{"cut_after", 1000}}}});
  auto cut = client()->Get(path.c_str());
  EXPECT_FALSE(cut);  // the connection ends before the announced length

  set_faults({{"download", {{"status", 404}}}});
  auto missing = client()->Get(path.c_str());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  // The 404 fault must be off, or it would produce the status expected for the path below.
  set_faults(Json::object());
  // Decoded, the name would climb out of the packages folder, so it must not be served.
  auto outside = client()->Get("/api/v1/installer/download/..%2Fetc%2Fpasswd");
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->status, 404);
}

TEST_F(ReleaseServerTest, ranges_are_answered_under_the_validators_of_the_file) {
  const std::string path = "/api/v1/installer/download/marovane-2.10.0.dmg";
  const std::string size = std::to_string(newest_->size());
  auto whole = client()->Get(path.c_str());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
  const std::string etag = whole->get_header_value("ETag");
  const std::string modified = whole->get_header_value("Last-Modified");
  // More than two characters means that something stands between the quotes.
  EXPECT_TRUE(etag.size() > 2 && etag.front() == '"' && etag.back() == '"') << etag;
  EXPECT_TRUE(modified.ends_with(" GMT")) << modified;

  struct Case {
    // An empty if_range sends no If-Range header.
    std::string range, if_range;
    int status;
    std::string content_range;  // empty: none
    std::string body;
  };
  const std::string& file = *newest_;
  // Both ends of a range count, so 10-19 is ten bytes, and an open range from 1000 runs to 299999
  // of 300000. A start of 300000 is one past the last byte and gives 416. Either validator, the
  // tag or the date, lets the range through; a tag that does not match brings the whole file with
  // 200.
  const std::vector<Case> cases{
      {"bytes=1000-", etag, 206, "bytes 1000-" + std::to_string(file.size() - 1) + "/" + size,
       file.substr(1000)},
      {"bytes=10-19", modified, 206, "bytes 10-19/" + size, file.substr(10, 10)},
      {"bytes=5-", "", 206, "bytes 5-" + std::to_string(file.size() - 1) + "/" + size,
       file.substr(5)},
      {"bytes=" + size + "-", etag, 416, "bytes */" + size, ""},
      {"bytes=1000-", "\"another\"", 200, "", file},  // the file changed: all of it
      {"bytes=-500", "", 200, "", file},              // a form this server ignores
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range + " " + c.if_range);
    httplib::Headers headers{{"Range", c.range}};
    if (!c.if_range.empty()) headers.emplace("If-Range", c.if_range);
    auto answer = client()->Get(path.c_str(), headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    // httplib gives an empty string for a missing header, so an empty expectation means that the
    // header is absent.
    EXPECT_EQ(answer->get_header_value("Content-Range"), c.content_range);
    EXPECT_TRUE(answer->body == c.body);
  }

  // A new tag on every answer; the range is ignored on purpose.
  set_faults({{"download", {{"change_etag", true}}}});
  auto first = client()->Get(path.c_str());
  auto second = client()->Get(path.c_str());
  ASSERT_TRUE(first && second);
  // The same file twice with different tags, which a client resuming a download would take for a
  // changed file.
  EXPECT_NE(first->get_header_value("ETag"), second->get_header_value("ETag"));
  set_faults({{"download", {{"ignore_range", true}}}});
  auto ignored = client()->Get(path.c_str(), {{"Range", "bytes=1000-"}});
  ASSERT_TRUE(ignored);
  EXPECT_EQ(ignored->status, 200);
  EXPECT_TRUE(ignored->body == file);
  // A server that ignores ranges must not announce them either.
  EXPECT_FALSE(ignored->has_header("Accept-Ranges"));
}

TEST_F(ReleaseServerTest, tls_faults_change_the_handshake) {
  const std::string ca = (dev_keys_dir() / "ca.pem").string();
  // The first pin of the setting, 64 hex digits, belongs to the key the server normally uses.
  const std::string pin = std::string(build::SERVER_KEY_PINS).substr(0, 64);

  // A Mac accepts no server certificate valid for longer (the CA may be).
  constexpr int MAX_LEAF_DAYS = 397;
  auto normal = tls_probe(server_->port(), ca, false);
  ASSERT_TRUE(normal) << normal.error();
  EXPECT_EQ(normal->leaf_spki_sha256, pin);
  EXPECT_GT(normal->leaf_valid_days, 0);
  EXPECT_LE(normal->leaf_valid_days, MAX_LEAF_DAYS);
  // The last argument makes the probe offer TLS 1.1, which the server refuses in its normal state.
  EXPECT_FALSE(tls_probe(server_->port(), ca, true)) << "TLS 1.1 accepted without the fault";

  set_faults({{"certificate", "unpinned"}});
  auto unpinned = tls_probe(server_->port(), ca, false);
  ASSERT_TRUE(unpinned) << unpinned.error();  // still trusted through the CA
  // The chain still verifies, so comparing the key with the pin is the only way to notice this
  // certificate.
  EXPECT_NE(unpinned->leaf_spki_sha256, pin);
  EXPECT_GT(unpinned->leaf_valid_days, 0);
  EXPECT_LE(unpinned->leaf_valid_days, MAX_LEAF_DAYS);

  set_faults({{"tls", "1.1-only"}});
  // With the fault on, the two outcomes swap: the modern handshake fails and the old one succeeds.
  EXPECT_FALSE(tls_probe(server_->port(), ca, false));
  auto legacy = tls_probe(server_->port(), ca, true);
  ASSERT_TRUE(legacy) << legacy.error();
  EXPECT_EQ(legacy->protocol, "TLSv1.1");
}

TEST_F(ReleaseServerTest, requests_are_recorded_and_unknown_paths_answer_404) {
  auto preflight = post("/api/v1/installer/preflight", request_body());
  ASSERT_TRUE(preflight);
  auto unknown = client()->Get("/api/v2/anything?x=1");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);

  auto seen = server_->requests();
  ASSERT_TRUE(seen) << seen.error();
  // Requests to unknown paths are recorded too, in order of arrival; the reset in SetUp makes the
  // count exact.
  ASSERT_EQ(seen->size(), 2u);
  EXPECT_EQ((*seen)[0]["method"], "POST");
  EXPECT_EQ((*seen)[0]["path"], "/api/v1/installer/preflight");
  // The body is kept as the text that was sent.
  EXPECT_EQ((*seen)[0]["body"], request_body().dump());
  EXPECT_EQ((*seen)[0]["headers"]["content-type"], "application/json; charset=utf-8");
  // target keeps the query string, while requests_to below finds the same request by its path
  // alone.
  EXPECT_EQ((*seen)[1]["target"], "/api/v2/anything?x=1");
  auto only = server_->requests_to("/api/v2/anything");
  ASSERT_TRUE(only);
  EXPECT_EQ(only->size(), 1u);
}

TEST_F(ReleaseServerTest, misspelt_faults_are_refused_and_change_nothing) {
  // A valid fault is set first, so the test can see whether a refused one disturbs it.
  set_faults({{"preflight", {{"status", 429}}}});
  // In turn: an unknown switch, an unknown value, a value of the wrong type and an unknown
  // section.
  for (const Json& bad : {Json{{"preflight", {{"stauts", 500}}}}, Json{{"tls", "1.0"}},
                          Json{{"download", {{"short_by", "ten"}}}}, Json{{"nowhere", {}}}}) {
    SCOPED_TRACE(bad.dump());
    // Called on the server directly, because the fixture's helper treats a refusal as a failure.
    EXPECT_FALSE(server_->set_faults(bad));
  }
  auto response = post("/api/v1/installer/preflight", request_body());
  ASSERT_TRUE(response);
  // Still the status set at the start.
  EXPECT_EQ(response->status, 429);
}

// The headless host fixture's own plumbing, with stand-in programs for the host.
TEST(HeadlessHostSupport, lines_go_in_and_come_out_in_order) {
  // cat returns each line it is sent, so the test decides exactly what the host appears to say.
  auto host = HeadlessHost::start({.executable = "/bin/cat"});
  ASSERT_TRUE(host) << host.error();
  ASSERT_TRUE((*host)->send(R"({"type":"preflight"})"));
  ASSERT_TRUE((*host)->send(Json{{"type", "x"}}));
  ASSERT_TRUE((*host)->send(R"(window.marovaneInstallerEvent({"ok":true,"type":"preflight"}))"));
  EXPECT_EQ((*host)->read_line(), R"({"type":"preflight"})");
  // Skips the line of type "x" and unwraps the script call around the event.
  auto event = (*host)->read_event("preflight");
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["ok"], true);
  // Lines that were skipped are kept as well.
  EXPECT_EQ((*host)->lines().size(), 3u);
  EXPECT_FALSE((*host)->read_line(100ms));  // nothing more, and no hang
  (*host)->close_input();
  // cat ends with 0 once its input is closed.
  EXPECT_EQ((*host)->wait(), 0);
}

TEST(HeadlessHostSupport, environment_is_the_fixture_s_own) {
  // Set in the test's own process, to show that the child does not inherit it.
  setenv("https_proxy", "http://127.0.0.1:9", 1);
  // env prints the environment it was given, so its output is exactly what a host would see.
  auto host = HeadlessHost::start({.env = {{"MAROVANE_CHOSEN_FOLDER", "/chosen"}},
                                   .unset = {"MAROVANE_TOOL_DIR"},
                                   .executable = "/usr/bin/env"});
  // Removed before the first assertion, so that a failed start does not leave it behind for later
  // tests.
  unsetenv("https_proxy");
  ASSERT_TRUE(host) << host.error();
  std::map<std::string, std::string> env;
  // Ends when the output does, or after 5 seconds without a line.
  while (auto line = (*host)->read_line(5s)) {
    // Split at the first equals sign, since a value may contain others.
    auto equals = line->find('=');
    env[line->substr(0, equals)] = line->substr(equals + 1);
  }
  EXPECT_EQ((*host)->wait(), 0);
  EXPECT_EQ(env["HOME"], (*host)->home().string());
  EXPECT_EQ(env["TMPDIR"], (*host)->tmp().string());
  EXPECT_EQ(env["SSL_CERT_FILE"], (dev_keys_dir() / "ca.pem").string());
  EXPECT_EQ(env["MAROVANE_SERVER_KEY_PINS"], std::string(build::SERVER_KEY_PINS));
  EXPECT_EQ(env["MAROVANE_CHOSEN_FOLDER"], "/chosen");
  EXPECT_FALSE(env.contains("MAROVANE_TOOL_DIR"));
  EXPECT_FALSE(env.contains("https_proxy"));
  EXPECT_NE((*host)->reproduce_command().find("env -i"), std::string::npos);
}

}  // namespace marovane::e2e

namespace marovane::e2e {

// The real headless host started by the fixture against a running server:
// the launch context comes first and follows the fixture's HOME, and closing
// the input ends the host with status 0.
TEST(HeadlessHostSupport, real_host_starts_against_the_server_and_closes) {
  // This test has no fixture, so it starts a server of its own, which stops when the test returns.
  auto server = ReleaseServer::start();
  ASSERT_TRUE(server) << server.error();
  auto host = HeadlessHost::start(**server);
  ASSERT_TRUE(host) << host.error();
  auto first = (*host)->read_line();
  // On failure the host's error output is shown, as it may say why no line came.
  ASSERT_TRUE(first) << (*host)->stderr_text();
  EXPECT_TRUE(first->starts_with("window.MAROVANE_INSTALLER = ")) << *first;
  // The folder offered must lie under the fixture's home, not under that of the user running the
  // tests.
  EXPECT_NE(first->find(((*host)->home() / "Applications").string()), std::string::npos);
  (*host)->close_input();
  EXPECT_EQ((*host)->wait(), 0);
}

}  // namespace marovane::e2e
