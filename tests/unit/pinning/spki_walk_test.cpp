// The walk to the SubjectPublicKeyInfo, over certificates made with the
// openssl command and over hand-built DER.
#include "pinning/spki_walk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/pinning/test_certificates.hpp"

namespace marovane {
namespace {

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
}  // namespace
}  // namespace marovane
