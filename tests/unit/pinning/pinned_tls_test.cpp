// The pin comparison and the pinned host and key list.
#include "pinning/pinned_tls.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/pinning/test_certificates.hpp"

namespace marovane {
namespace {

TEST_F(Certificates, pin_matches_only_the_leaf_key) {
  const Bytes leaf = der("v3");
  const Bytes ca = der("ca");
  const PinnedTls leaf_pinned("127.0.0.1", {pin_of(spki("v1")), pin_of(spki("v3"))});
  EXPECT_TRUE(leaf_pinned.check_leaf(leaf));
  // The CA's key is pinned, but the server's own certificate carries another.
  const PinnedTls ca_pinned("127.0.0.1", {pin_of(spki("ca"))});
  const Status refused = ca_pinned.check_leaf(leaf);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the licence server key is not the pinned one");
  EXPECT_TRUE(ca_pinned.check_leaf(ca));

  const Bytes garbage = {0x30, 0x03, 0x02, 0x01, 0x01};
  const Status unreadable = leaf_pinned.check_leaf(garbage);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), "unreadable licence server certificate");
}

TEST(PinnedTlsHost, pins_the_release_servers_host_in_any_letter_case) {
  const PinnedTls tls("Releases.Example.ORG", {KeyPin{}});
  EXPECT_EQ(tls.host(), "releases.example.org");
  EXPECT_TRUE(tls.pins_host("RELEASES.example.org"));
  for (const char* host : {"cdn.example.org", "releases.example.org.cdn.net", "127.1", "::1"}) {
    EXPECT_FALSE(tls.pins_host(host)) << host;
  }
  EXPECT_FALSE(PinnedTls("releases.example.org", {}).pins_host("releases.example.org"));
}

TEST(KeyPins, parse) {
  const std::string a(64, 'a');
  const std::string b = std::string(63, '0') + "F";
  const auto pins = parse_key_pins(a + ", " + b);
  ASSERT_TRUE(pins);
  ASSERT_EQ(pins->size(), 2u);
  EXPECT_EQ((*pins)[0][0], 0xAA);
  EXPECT_EQ((*pins)[1][31], 0x0F);
  for (const std::string& bad : {std::string(), std::string("  "), a + ",", a.substr(1),
                                 std::string(64, 'g'), a + "," + a + "0"}) {
    EXPECT_FALSE(parse_key_pins(bad)) << bad;
  }
}
}  // namespace
}  // namespace marovane
