#include "server/system_proxy_answer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace marovane {
namespace {

using Kind = SystemProxyEntry::Kind;

SystemProxyEntry proxy(Kind kind, std::string host, std::optional<int> port = {}) {
  SystemProxyEntry entry;
  entry.kind = kind;
  entry.host = std::move(host);
  entry.port = port;
  return entry;
}
SystemProxyEntry pac(std::string url) {
  SystemProxyEntry entry;
  entry.kind = Kind::AutoConfigurationUrl;
  entry.auto_configuration = std::move(url);
  return entry;
}

// Answers as the system gives them for https://releases.example/, and what
// the client is told.
TEST(TranslateSystemProxies, TheFirstUsableAnswerBecomesTheProxyAndItsExceptions) {
  const std::vector<std::string> MAC_DEFAULT_EXCEPTIONS{"*.local", "169.254/16"};
  struct Case {
    std::string name;
    SystemProxyAnswer answer;
    // What a PAC run gives: its entries, or a failure.
    std::optional<std::vector<SystemProxyEntry>> pac_result;
    std::optional<std::string> url;  // nothing: direct
    std::string no_proxy;
    std::vector<std::string> log;
    std::string host = "releases.example";
  };
  SystemProxyEntry with_credentials = proxy(Kind::Http, "proxy.corp", 8080);
  with_credentials.username = "anna b";
  with_credentials.password = "p@ss:w/rd";
  const std::vector<Case> cases{
      {"manual HTTPS proxy with the default exceptions",
       {{proxy(Kind::Https, "proxy.corp", 3128)}, MAC_DEFAULT_EXCEPTIONS, false},
       {},
       "http://proxy.corp:3128",
       "local,169.254.0.0/16",
       {"proxy from the system settings: http://proxy.corp:3128"}},
      {"credentials are percent-encoded and never logged",
       {{with_credentials}, {}, false},
       {},
       "http://anna%20b:p%40ss%3Aw%2Frd@proxy.corp:8080",
       "",
       {"proxy from the system settings: http://proxy.corp:8080"}},
      {"an IPv6 proxy without a port",
       {{proxy(Kind::Https, "fd00::1")}, {}, false},
       {},
       "http://[fd00::1]:80",
       "",
       {"proxy from the system settings: http://[fd00::1]:80"}},
      {"SOCKS lets the proxy resolve names",
       {{proxy(Kind::Socks, "10.0.0.5")}, {}, false},
       {},
       "socks5h://10.0.0.5:1080",
       "",
       {"proxy from the system settings: socks5h://10.0.0.5:1080"}},
      {"PAC file: its first usable proxy",
       {{pac("http://wpad.corp/proxy.pac"), proxy(Kind::Https, "never.corp", 1)}, {}, false},
       std::vector{proxy(Kind::Https, ""), proxy(Kind::Http, "pac-proxy.corp", 8000),
                   SystemProxyEntry{}},
       "http://pac-proxy.corp:8000",
       "",
       {"proxy from the system settings: http://pac-proxy.corp:8000"}},
      {"auto-discovery gives the discovered PAC file",
       {{pac("http://wpad/wpad.dat")}, {}, false},
       std::vector{proxy(Kind::Socks, "socks.corp", 1081)},
       "socks5h://socks.corp:1081",
       "",
       {"proxy from the system settings: socks5h://socks.corp:1081"}},
      {"a PAC that cannot be fetched or run means direct",
       {{pac("http://user:secret@wpad.corp/proxy.pac"), proxy(Kind::Https, "next.corp", 1)},
        {},
        false},
       std::nullopt,
       std::nullopt,
       "",
       {"proxy auto-configuration http://wpad.corp/proxy.pac could not be used (timed out): "
        "going direct"}},
      {"a PAC that answers DIRECT",
       {{pac("http://wpad.corp/proxy.pac")}, {}, false},
       std::vector{SystemProxyEntry{}},
       std::nullopt,
       "",
       {}},
      {"a PAC that offers nothing usable",
       {{pac("http://wpad.corp/proxy.pac")}, {}, false},
       std::vector{pac("http://elsewhere/x.pac")},
       std::nullopt,
       "",
       {"proxy auto-configuration http://wpad.corp/proxy.pac offers no usable proxy: going "
        "direct"}},
      {"direct first wins over a later proxy",
       {{SystemProxyEntry{}, proxy(Kind::Https, "proxy.corp", 3128)}, {}, false},
       {},
       std::nullopt,
       "",
       {}},
      {"an unknown type and an entry without a host are passed over",
       {{proxy(Kind::Other, "ftp.corp", 21), proxy(Kind::Https, ""),
         proxy(Kind::Http, "proxy.corp", 3128)},
        {},
        false},
       {},
       "http://proxy.corp:3128",
       "",
       {"proxy from the system settings: http://proxy.corp:3128"}},
      {"exceptions with wildcards, ranges and leftovers",
       {{proxy(Kind::Https, "proxy.corp", 3128)},
        {"*.example.com", ".corp", " intranet ", "10.1.*", "192.168.1.*", "172.16.0.0/12",
         "fe80::/10", "foo*.bar", "", "*"},
        false},
       {},
       "http://proxy.corp:3128",
       "example.com,corp,intranet,10.1.0.0/16,192.168.1.0/24,172.16.0.0/12,fe80::/10,*",
       {"proxy exception \"foo*.bar\" has no equivalent here and is not applied",
        "proxy from the system settings: http://proxy.corp:3128"}},
      {"exclude simple hostnames: a name without a dot goes direct",
       {{proxy(Kind::Https, "proxy.corp", 3128)}, {}, true},
       {},
       std::nullopt,
       "",
       {},
       "releases"},
      {"exclude simple hostnames: a full name still uses the proxy",
       {{proxy(Kind::Https, "proxy.corp", 3128)}, {}, true},
       {},
       "http://proxy.corp:3128",
       "",
       {"proxy from the system settings: http://proxy.corp:3128"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    std::vector<std::string> pac_runs;
    const auto run_pac =
        [&](const SystemProxyEntry& entry) -> Result<std::vector<SystemProxyEntry>> {
      pac_runs.push_back(entry.auto_configuration);
      if (!c.pac_result) return Failure{"timed out"};
      return *c.pac_result;
    };
    const auto chosen = translate_system_proxies(
        c.host, c.answer, run_pac, [&](std::string_view line) { log.emplace_back(line); });
    if (c.url) {
      ASSERT_TRUE(chosen);
      EXPECT_EQ(chosen->url, *c.url);
      EXPECT_EQ(chosen->exceptions, c.no_proxy);
    } else {
      EXPECT_FALSE(chosen) << chosen->url;
    }
    EXPECT_EQ(log, c.log);
    const bool has_pac =
        !c.answer.entries.empty() && c.answer.entries.front().kind == Kind::AutoConfigurationUrl;
    EXPECT_EQ(pac_runs.size(), has_pac ? 1u : 0u) << "one PAC run, and only for a PAC entry";
  }
}

TEST(ProxyWithoutCredentials, LeavesOutOnlyTheUserAndPassword) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://anna:s3cret@proxy:3128", "http://proxy:3128"},
      {"http://a@b:pw@proxy:3128/path@x", "http://proxy:3128/path@x"},
      {"socks5h://proxy:1080", "socks5h://proxy:1080"},
      {"user:pw@proxy:8080", "proxy:8080"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) {
    EXPECT_EQ(proxy_without_credentials(url), shown) << url;
  }
}

}  // namespace
}  // namespace marovane
