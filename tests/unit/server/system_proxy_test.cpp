/*
 * Checks how proxy_for_requests decides between the proxy variables of an environment, given here
 * as a map, and the proxy settings of the system.
 */
#include "server/system_proxy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace marovane {
namespace {

// The lookup gives null for a name the map lacks, as getenv does, so an unset variable and an
// empty one stay distinct.
std::optional<ProxySettings> choose(const std::map<std::string, std::string>& environment,
                                    std::optional<ProxySettings> system) {
  return proxy_for_requests(
      [&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
      },
      std::move(system));
}

const ProxySettings SYSTEM{.url = "http://proxy.corp:3128", .exceptions = "corp.example,localhost"};

TEST(ProxyForRequests, TheEnvironmentWinsOverTheSystem) {
  // An empty result means that the system's settings are not used.
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    EXPECT_FALSE(choose({{name, "http://env:8080"}}, SYSTEM)) << name;
  }
  // An empty variable names no proxy; an http-only one says nothing for https.
  const auto chosen = choose({{"https_proxy", ""}, {"http_proxy", "http://env:8080"}}, SYSTEM);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->url, SYSTEM.url);
  EXPECT_EQ(chosen->exceptions, SYSTEM.exceptions);
}

TEST(ProxyForRequests, NoProxyReplacesTheSystemsExceptions) {
  const auto chosen = choose({{"NO_PROXY", "127.0.0.1"}}, SYSTEM);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->url, SYSTEM.url);
  // Neither the system's list nor the variable's own value is returned.
  EXPECT_EQ(chosen->exceptions, "");
}

TEST(ProxyForRequests, NothingWithoutASystemProxy) {
  EXPECT_FALSE(choose({}, std::nullopt));
  // Default-made settings count as no proxy, just like nullopt.
  EXPECT_FALSE(choose({}, ProxySettings{}));
}

}  // namespace
}  // namespace marovane
