// The server client over real TLS on 127.0.0.1: the request it sends, the
// answers it reads, the connector's trust and pin decisions, time-outs,
// hostile answers, the streaming download and a CONNECT proxy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "build_settings.hpp"
#include "server/server_client.hpp"
#include "tls_test_server.hpp"

namespace marovane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ConnectProxy;
using testing::http_response;
using testing::TlsServerOptions;
using testing::TlsTestServer;
using testing::Write;

fs::path dev_keys() { return fs::path(std::string(build::DEV_KEYS_DIR)); }
// A key the CA vouches for but nobody pinned, and the pinned key in a
// certificate nobody vouches for, made by configure (make-identities).
fs::path identities() { return MAROVANE_TEST_IDENTITIES; }

class ServerClientTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() /
                        ("server_client_test_" + std::to_string(::getpid())));
    fs::create_directories(*dir_ / "no-certs");
    // Trust exactly the development CA, as the installer is told to.
    ::setenv("SSL_CERT_FILE", (dev_keys() / "ca.pem").c_str(), 1);
    ::setenv("SSL_CERT_DIR", (*dir_ / "no-certs").c_str(), 1);
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
      ::unsetenv(name);
    }
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }

  static TlsServerOptions pinned_identity() {
    return {(dev_keys() / "server.pem").string(), (dev_keys() / "server-key.pem").string()};
  }
  static TlsServerOptions unpinned_identity() {
    return {(identities() / "other.pem").string(), (identities() / "other-key.pem").string()};
  }
  static TlsServerOptions self_signed_identity() {
    return {(identities() / "self.pem").string(), (dev_keys() / "server-key.pem").string()};
  }
  static std::shared_ptr<const ServerClient> client_for(const TlsTestServer& server,
                                                        std::string_view host = "127.0.0.1",
                                                        HttpTimeouts timeouts = {}) {
    auto pins = parse_key_pins(build::SERVER_KEY_PINS);
    EXPECT_TRUE(pins);
    return ServerClient::create(
        "https://" + std::string(host) + ":" + std::to_string(server.port()) + "/",
        std::move(*pins), timeouts);
  }
  // The download's failure text, or "status N".
  static std::string download_result(const ServerClient& client, const std::string& url) {
    const auto result =
        client.download({.url = url, .on_chunk = [](std::string_view) { return true; }});
    return result.error.empty() ? "status " + std::to_string(result.head->status) : result.error;
  }

  static fs::path* dir_;
};
fs::path* ServerClientTls::dir_ = nullptr;

TEST_F(ServerClientTls, post_json_sends_the_exact_request_and_reuses_the_connection) {
  std::vector<std::string> seen;
  TlsTestServer server(pinned_identity(), [&](const std::string& request, const Write& write) {
    seen.push_back(request);
    return write(http_response(seen.size() == 1 ? 200 : 503, R"({"b":1,"a":[true]})"));
  });
  const auto client = client_for(server);
  const Json body = {{"platform", "macos_arm64"}, {"nonce", "ab"}, {"installer_version", "1.5.13"}};
  const auto first = client->post_json("/api/v1/installer/preflight", body);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, Json::parse(R"({"a":[true],"b":1})"));
  const auto second = client->post_json("/api/v1/installer/preflight", body);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 503);  // an answer, not a failure
  EXPECT_EQ(server.connections(), 1);

  ASSERT_EQ(seen.size(), 2u);
  const std::string& request = seen[0];
  const std::string sent_body =
      R"({"installer_version":"1.5.13","nonce":"ab","platform":"macos_arm64"})";
  EXPECT_EQ(request.rfind("POST /api/v1/installer/preflight HTTP/1.1\r\n", 0), 0u) << request;
  for (const std::string& line : std::vector<std::string>{
           "User-Agent: Marovane-Installer/1.5.13\r\n", "accept: application/json\r\n",
           "content-type: application/json; charset=utf-8\r\n",
           "Content-Length: " + std::to_string(sent_body.size()) + "\r\n"}) {
    EXPECT_NE(request.find(line), std::string::npos) << line << " in " << request;
  }
  EXPECT_EQ(request.find("Expect:"), std::string::npos);
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), sent_body);
}

TEST_F(ServerClientTls, answers_that_are_not_json_or_too_long_read_as_null) {
  const std::string limit_string(MAX_ANSWER_BYTES - 2, 'x');
  TlsTestServer server(pinned_identity(), [&](const std::string& request, const Write& write) {
    if (request.find(" /html ") != std::string::npos) {
      return write(http_response(200, "<html><body>maintenance</body></html>"));
    }
    if (request.find(" /limit ") != std::string::npos) {
      return write(http_response(200, "\"" + limit_string + "\""));
    }
    if (request.find(" /many ") != std::string::npos) {  // one value more than allowed
      std::string many = "[{}";
      for (std::size_t i = 1; i < MAX_ANSWER_VALUES; ++i) many += ",{}";
      return write(http_response(200, many + "]"));
    }
    return write(http_response(200, "\"" + limit_string + "x\""));
  });
  const auto client = client_for(server);
  for (const auto& [path, expected] : std::vector<std::pair<std::string, Json>>{
           {"/html", nullptr}, {"/limit", limit_string}, {"/over", nullptr}}) {
    const auto answer = client->get_json(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 200) << path;
    EXPECT_EQ(answer->body, expected) << path;
  }
  // The signed exchanges' answers too.
  const auto many = client->post_json("/many", Json::object());
  ASSERT_TRUE(many);
  EXPECT_EQ(many->body, nullptr);
}

TEST_F(ServerClientTls, trust_and_pin_decide_before_any_request_is_sent) {
  const auto ok = [](const std::string&, const Write& write) {
    return write(http_response(200, "{}"));
  };
  struct Case {
    const char* name;
    TlsServerOptions identity;
    const char* host;
    std::string expected;
  };
  TlsServerOptions tls11 = pinned_identity();
  tls11.tls11_only = true;
  const std::vector<Case> cases = {
      {"pinned key", pinned_identity(), "127.0.0.1", "status 200"},
      {"unpinned key", unpinned_identity(), "127.0.0.1",
       "the licence server key is not the pinned one"},
      {"unpinned key, host in capitals", unpinned_identity(), "LOCALHOST",
       "the licence server key is not the pinned one"},
      {"pinned key, certificate nobody vouches for", self_signed_identity(), "127.0.0.1",
       "the server certificate is not trusted: self-signed certificate"},
      {"TLS 1.1 only", tls11, "127.0.0.1", "the TLS handshake with the server failed"},
  };
  for (const Case& c : cases) {
    TlsTestServer server(c.identity, ok);
    const auto client = client_for(server, c.host);
    EXPECT_EQ(download_result(*client, client->base_url() + "/x"), c.expected) << c.name;
    const auto posted = client->post_json("/x", Json::object());
    if (c.expected == "status 200") {
      EXPECT_TRUE(posted) << c.name;
    } else {
      ASSERT_FALSE(posted) << c.name;
      EXPECT_EQ(posted.error(), network_error()) << c.name;
      EXPECT_EQ(server.requests(), 0) << c.name;
    }
  }
}

TEST_F(ServerClientTls, every_spelling_of_the_host_is_pinned) {
  TlsTestServer server(unpinned_identity(), [](const std::string&, const Write& write) {
    return write(http_response(200, "{}"));
  });
  // Each reaches the same server (or none), never on the CA's word alone.
  for (const char* host : {"127.0.0.1", "127.1", "0x7f.0.0.1", "[0:0:0:0:0:0:0:1]",
                           "user@127.0.0.1", "%31%32%37.0.0.1", "localhost", "LocalHost"}) {
    const auto client = client_for(server, host);
    const auto posted = client->post_json("/x", Json::object());
    ASSERT_FALSE(posted) << host;
    EXPECT_EQ(posted.error(), network_error()) << host;
    EXPECT_NE(download_result(*client, client->base_url() + "/x"), "status 200") << host;
  }
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(ServerClientTls, time_outs_and_hostile_answers_fail_fast) {
  const HttpTimeouts short_timeouts{1000ms, 1000ms};
  struct Case {
    const char* name;
    std::function<bool(TlsTestServer&, const Write&)> answer;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"head held back",
       [](TlsTestServer& server, const Write& write) {
         server.sleep_for(5s);
         return write(http_response(200, "{}"));
       },
       "the server sent no answer within 1 second"},
      {"endless headers",
       [](TlsTestServer& server, const Write& write) {
         write("HTTP/1.1 200 OK\r\n");
         std::string block;
         for (int i = 0; i < 256; ++i) block += "x-filler: 0123456789abcdef\r\n";
         for (int i = 0; i < 400 && write(block); ++i) {
         }
         server.sleep_for(5s);
         return false;
       },
       "the server's answer head is too long"},
      {"garbage",
       [](TlsTestServer&, const Write& write) { return write("\x01\x02garbage\r\n\r\n"), false; },
       "the server's answer is not valid HTTP"},
      {"closed without answering", [](TlsTestServer&, const Write&) { return false; },
       "the server closed the connection without answering"},
      {"body cut short",
       [](TlsTestServer&, const Write& write) {
         write("HTTP/1.1 200 OK\r\ncontent-length: 100\r\n\r\n{\"a\":");
         return false;
       },
       "the connection closed before the whole answer arrived"},
  };
  for (const Case& c : cases) {
    TlsTestServer* self = nullptr;
    TlsTestServer server(pinned_identity(), [&](const std::string&, const Write& write) {
      return c.answer(*self, write);
    });
    self = &server;
    const auto client = client_for(server, "127.0.0.1", short_timeouts);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(download_result(*client, client->base_url() + "/x"), c.expected) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << c.name;
  }

  // An answer whose body stops coming ends after the stall limit, and one
  // that trickles in (never silent for that long) after the body deadline.
  for (const auto pause : {10s, 1s}) {
    TlsTestServer* self = nullptr;
    TlsTestServer slow(pinned_identity(), [&](const std::string&, const Write& write) {
      write("HTTP/1.1 200 OK\r\ncontent-length: 100\r\n\r\n{\"a\":");
      for (int i = 0; i < 10; ++i) {
        self->sleep_for(pause);
        if (!write(" ")) break;
      }
      return false;
    });
    self = &slow;
    HttpTimeouts timeouts = short_timeouts;
    timeouts.response_head = 1500ms;
    timeouts.answer_body = 3000ms;
    const auto client = client_for(slow, "127.0.0.1", timeouts);
    const auto start = std::chrono::steady_clock::now();
    const auto answer = client->post_json("/api/v1/installer/preflight", Json::object());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), network_error());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }

  TlsServerOptions silent = pinned_identity();
  silent.silent = true;
  TlsTestServer server(silent, nullptr);
  const auto client = client_for(server, "127.0.0.1", short_timeouts);
  EXPECT_EQ(download_result(*client, client->base_url() + "/x"), "TLS handshake would block");
  const auto posted = client->post_json("/x", Json::object());
  ASSERT_FALSE(posted);
  EXPECT_EQ(posted.error(), network_error());
}

TEST_F(ServerClientTls, download_streams_the_body_and_can_stop) {
  const std::string package(3 * DOWNLOAD_BUFFER_BYTES + 17, 'p');
  TlsTestServer server(pinned_identity(), [&](const std::string& request, const Write& write) {
    if (request.find(" /missing ") != std::string::npos) {
      return write(http_response(404, "not here"));
    }
    return write(http_response(200, package));
  });
  const auto client = client_for(server);
  std::string received;
  int pieces = 0;
  const auto whole = client->download(
      {.url = client->base_url() + "/pkg", .on_chunk = [&](std::string_view piece) {
         EXPECT_LE(piece.size(), DOWNLOAD_BUFFER_BYTES);
         received.append(piece);
         ++pieces;
         return true;
       }});
  ASSERT_TRUE(whole.error.empty()) << whole.error;
  EXPECT_EQ(whole.head->status, 200);
  EXPECT_EQ(received, package);

  pieces = 0;
  const auto stopped =
      client->download({.url = client->base_url() + "/pkg", .on_chunk = [&](std::string_view) {
                          ++pieces;
                          return false;
                        }});
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.head->status, 200);
  EXPECT_EQ(pieces, 1);

  // A head the caller refuses ends the exchange before its body.
  pieces = 0;
  const auto missing =
      client->download({.url = client->base_url() + "/missing",
                        .on_head = [](const DownloadHead& head) { return head.status == 200; },
                        .on_chunk =
                            [&](std::string_view) {
                              ++pieces;
                              return true;
                            }});
  EXPECT_TRUE(missing.stopped);
  EXPECT_EQ(missing.head->status, 404);
  EXPECT_EQ(pieces, 0);
}

TEST_F(ServerClientTls, a_redirect_elsewhere_is_trusted_by_the_system_and_home_stays_pinned) {
  // A host whose key matches no pin but whose certificate the system trusts.
  TlsTestServer other(unpinned_identity(), [](const std::string&, const Write& write) {
    return write(http_response(200, "package"));
  });
  const std::string other_port = std::to_string(other.port());
  std::string location;
  TlsTestServer home(pinned_identity(), [&](const std::string&, const Write& write) {
    return write(http_response(302, "", "location: " + location + "\r\n"));
  });
  const auto client = client_for(home);
  const auto fetch = [&](const std::string& to) {
    location = to;
    std::string body;
    const auto result = client->download(
        {.url = client->base_url() + "/pkg", .on_chunk = [&](std::string_view piece) {
           body.append(piece);
           return true;
         }});
    if (!result.error.empty()) return result.error;
    return std::to_string(result.head->status) + " " + body + " from " + result.head->url;
  };
  const std::string cdn = "https://localhost:" + other_port + "/pkg";
  EXPECT_EQ(fetch(cdn), "200 package from " + cdn);
  // The same server named by the release server's own host must hold a pinned key.
  EXPECT_EQ(fetch("https://127.0.0.1:" + other_port + "/pkg"), KEY_NOT_PINNED);
  EXPECT_EQ(fetch("http://localhost:" + other_port + "/pkg"), INSECURE_REDIRECT);
  EXPECT_EQ(other.requests(), 1);
}

TEST_F(ServerClientTls, only_https_addresses_are_asked) {
  TlsTestServer server(pinned_identity(), [](const std::string&, const Write& write) {
    return write(http_response(200, "{}"));
  });
  const auto client = client_for(server);
  const std::string port = std::to_string(server.port());
  for (const std::string& url :
       {"http://127.0.0.1:" + port + "/x", "ftp://127.0.0.1:" + port + "/x"}) {
    EXPECT_EQ(download_result(*client, url), NOT_HTTPS) << url;
  }
  EXPECT_EQ(server.requests(), 0);
}

TEST(DownloadBodyLimit, GrowsWithTheSizeAtTheSlowestRate) {
  using std::chrono::milliseconds;
  EXPECT_EQ(download_body_limit(1), milliseconds(1'800'000));
  EXPECT_EQ(download_body_limit(180'000'000), milliseconds(1'800'000));
  EXPECT_EQ(download_body_limit(180'000'001), milliseconds(1'800'000));
  EXPECT_EQ(download_body_limit(2'147'483'648), milliseconds(21'474'836));
}

TEST_F(ServerClientTls, a_connect_proxy_from_the_environment_is_used_and_the_pin_still_holds) {
  ConnectProxy proxy;
  ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  const auto ok = [](const std::string&, const Write& write) {
    return write(http_response(200, R"({"through":"proxy"})"));
  };
  TlsTestServer pinned(pinned_identity(), ok);
  const auto client = client_for(pinned);
  const auto answer = client->post_json("/x", Json::object());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body["through"], "proxy");

  TlsTestServer unpinned(unpinned_identity(), ok);
  const auto refused = client_for(unpinned);
  EXPECT_EQ(download_result(*refused, refused->base_url() + "/x"),
            "the licence server key is not the pinned one");
  EXPECT_EQ(unpinned.requests(), 0);
  ::unsetenv("https_proxy");

  const std::vector<std::string> expected = {"127.0.0.1:" + std::to_string(pinned.port()),
                                             "127.0.0.1:" + std::to_string(unpinned.port())};
  EXPECT_EQ(proxy.targets(), expected);
}

TEST_F(ServerClientTls, a_proxy_that_refuses_the_credentials_is_named_without_the_password) {
  TlsTestServer server(pinned_identity(), [](const std::string&, const Write& write) {
    return write(http_response(200, "{}"));
  });
  auto pins = parse_key_pins(build::SERVER_KEY_PINS);
  ASSERT_TRUE(pins);
  for (const int status : {407, 401}) {
    SCOPED_TRACE(status);
    ConnectProxy proxy(status);
    const std::string port = std::to_string(proxy.port());
    ::setenv("https_proxy", ("http://anna:s3cr%40t@127.0.0.1:" + port).c_str(), 1);
    std::vector<std::string> log;
    const auto client =
        ServerClient::create("https://127.0.0.1:" + std::to_string(server.port()), *pins, {},
                             [&](std::string_view line) { log.emplace_back(line); });
    EXPECT_EQ(download_result(*client, client->base_url() + "/x"),
              "the proxy refused the credentials");
    ::unsetenv("https_proxy");
    EXPECT_EQ(log, std::vector<std::string>{"proxy http://127.0.0.1:" + port +
                                            ": the proxy refused the credentials"});
    EXPECT_EQ(server.requests(), 0);
  }
}

}  // namespace
}  // namespace marovane
