// The walk to the SubjectPublicKeyInfo and the pin comparison, over
// certificates made with the openssl command and over hand-built DER.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pinning/pinned_tls.hpp"
#include "pinning/spki_walk.hpp"

namespace marovane {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Certificates made once for the whole suite: a version 3 certificate signed
// by a CA, the CA itself, and a version 1 self-signed certificate, each with
// the DER of its key as openssl writes it.
class Certificates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("pinning_test_" + std::to_string(::getpid())));
    fs::create_directories(*dir_);
    const std::string script =
        "cd '" + dir_->string() +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca-key.pem -out ca.pem "
        "-days 30 -subj /CN=ca -addext basicConstraints=critical,CA:TRUE "
        "&& openssl req -new -newkey rsa:2048 -nodes -keyout v3-key.pem -subj /CN=leaf "
        "-out v3.csr && printf 'subjectAltName=IP:127.0.0.1\\n' > v3.ext "
        "&& openssl x509 -req -in v3.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial "
        "-days 30 -extfile v3.ext -out v3.pem "
        "&& openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
        "-keyout v1-key.pem -subj /CN=old -out v1.csr "
        "&& openssl x509 -req -in v1.csr -signkey v1-key.pem -days 30 -out v1.pem "
        "&& for c in ca v3 v1; do openssl x509 -in $c.pem -outform DER -out $c.der "
        "&& openssl x509 -in $c.pem -pubkey -noout | openssl pkey -pubin -outform DER "
        "-out $c.spki; done";
    ASSERT_EQ(std::system(("(" + script + ") >/dev/null 2>&1").c_str()), 0)
        << "could not make the test certificates in " << *dir_;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  static Bytes der(const std::string& name) { return read_file(*dir_ / (name + ".der")); }
  static Bytes spki(const std::string& name) { return read_file(*dir_ / (name + ".spki")); }
  static KeyPin pin_of(const Bytes& key) {
    KeyPin pin{};
    SHA256(key.data(), key.size(), pin.data());
    return pin;
  }

  static fs::path* dir_;
};
fs::path* Certificates::dir_ = nullptr;

TEST_F(Certificates, walk_finds_the_key_of_version_3_and_version_1_certificates) {
  for (const std::string name : {"v3", "v1", "ca"}) {
    const Bytes cert = der(name);
    const auto key = find_subject_public_key_info(cert);
    ASSERT_TRUE(key) << name;
    EXPECT_EQ(Bytes(key->begin(), key->end()), spki(name)) << name;
  }
}

TEST_F(Certificates, walk_fails_on_every_cut_of_a_certificate) {
  const Bytes cert = der("v3");
  // Cutting anywhere up to the end of the key element breaks some length.
  for (std::size_t size = 0; size < cert.size(); size += 7) {
    EXPECT_FALSE(find_subject_public_key_info(std::span(cert).first(size))) << size;
  }
}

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

// DER built by hand: tag, then the content with a short or long length.
Bytes element(unsigned char tag, const Bytes& content, int length_bytes = 0) {
  Bytes out{tag};
  const std::size_t n = content.size();
  if (length_bytes == 0 && n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
  } else {
    if (length_bytes == 0) length_bytes = n < 0x100 ? 1 : n < 0x10000 ? 2 : 3;
    out.push_back(static_cast<unsigned char>(0x80 | length_bytes));
    for (int i = length_bytes - 1; i >= 0; --i) {
      out.push_back(i >= 8 ? 0 : static_cast<unsigned char>(n >> (8 * i)));
    }
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(SpkiWalk, hand_built_certificates) {
  const Bytes serial = element(0x02, {0x01});
  const Bytes seq = element(0x30, {0x05, 0x00});
  const Bytes key = element(0x30, {0x01, 0x02, 0x03});
  const Bytes version = element(0xA0, element(0x02, {0x02}));
  const auto cert = [](const Bytes& tbs) { return element(0x30, join({element(0x30, tbs)})); };
  const Bytes six = join({serial, seq, seq, seq, seq, key});

  struct Case {
    const char* name;
    Bytes der;
    bool found;
  };
  const std::vector<Case> cases = {
      {"version 1: no explicit version", cert(six), true},
      {"version 3", cert(join({version, six})), true},
      {"two leading versions skipped", cert(join({version, version, six})), true},
      {"long-form lengths of 1 to 4 bytes",
       element(0x30, element(0x30, join({serial, seq, seq, seq, seq, element(0x30, {7}, 4)}), 2),
               1),
       true},
      {"five-byte length", cert(join({serial, seq, seq, seq, seq, element(0x30, {7}, 5)})), false},
      {"length byte 0x80", cert(join({serial, seq, seq, seq, seq, Bytes{0x30, 0x80}})), false},
      {"key with a wrong tag", cert(join({serial, seq, seq, seq, seq, element(0x31, {1})})), false},
      {"a version after the serial is counted",
       cert(join({serial, version, seq, seq, seq, element(0x04, {1}), key})), false},
      {"only five elements", cert(join({serial, seq, seq, seq, seq})), false},
      {"outer tag not a sequence", element(0x31, element(0x30, six)), false},
      {"to-be-signed tag not a sequence", element(0x30, element(0x31, six)), false},
      {"content longer than the bytes", Bytes{0x30, 0x82, 0xFF, 0xFF, 0x30, 0x00}, false},
      {"one byte", Bytes{0x30}, false},
      {"empty", Bytes{}, false},
  };
  for (const Case& c : cases) {
    const auto found = find_subject_public_key_info(c.der);
    EXPECT_EQ(found.has_value(), c.found) << c.name;
    if (found && c.found) {
      EXPECT_EQ(found->front(), 0x30) << c.name;
      EXPECT_EQ(found->data() + found->size(), c.der.data() + c.der.size()) << c.name;
    }
  }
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
