/*
 * Checks which server answers AnswerVerifier accepts, the exact reason it gives for a refusal, and
 * which public keys from_key takes. Answers are signed at run time: canonical_answer gives the
 * bytes to sign, wire_answer carries the same data with the signature, and parse and verify_reason
 * take it through the verifier. The two builders must describe the same values, or good signatures
 * would fail. The fixture prepares the folder and public keys once for the suite, and the tests
 * read them without changing them.
 */
#include "signature/answer_verifier.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <thread>

#include "build_settings.hpp"
#include "core/json_text.hpp"
#include "signature/base64.hpp"
#include "unit/signature/openssl_tool.hpp"

namespace marovane {
namespace {

using testing::PublicKey;
using testing::TempFolder;

// Must equal the issuer environment written in both answer builders below; otherwise good answers
// would be refused as another issuer's.
constexpr const char* ENVIRONMENT = "production";

// A typical package answer without its envelope, written by hand in canonical
// form: this is the byte string the server signs.
std::string canonical_answer(const std::string& key_sha256) {
  return R"({"issuer":{"environment":"production","key_id":"k1","signing_key_sha256":")" +
         key_sha256 +
         R"("},"nonce":"0a1b2c","notes":"caf\u00e9 \ud83d\ude00","offset":-1,)"
         R"("package":{"download_url":"/api/v1/installer/download/m.dmg","sha256":"ab",)"
         R"("size":1234,"version":"1.5.13"},"platform":"macos-arm64",)"
         R"("server_time":"2025-05-01T10:00:00Z"})";
}

// The same answer as a server might send it: other member order, white space,
// raw UTF-8, and the envelope.
std::string wire_answer(const std::string& key_sha256, const std::string& signature) {
  // The accented letter is the two bytes C3 A9 here and the emoji four bytes; parsing gives the
  // same text as the escaped spelling, so one signature fits both.
  return "{ \"sig_alg\": \"RSA-PSS-SHA256-v1\",\n  \"signature\": \"" + signature +
         "\",\n  \"server_time\": \"2025-05-01T10:00:00Z\", \"package\": {\"version\": "
         "\"1.5.13\", \"size\": 1234, \"sha256\": \"ab\", \"download_url\": "
         "\"/api/v1/installer/download/m.dmg\"},\n  \"notes\": \"caf\xC3\xA9 \xF0\x9F\x98\x80\", "
         "\"offset\": -1, \"nonce\": \"0a1b2c\", \"platform\": \"macos-arm64\",\n  \"issuer\": "
         "{\"signing_key_sha256\": \"" +
         key_sha256 + "\", \"key_id\": \"k1\", \"environment\": \"production\"},\n  " +
         "\"sig_version\": 1\n}\n";
}

// A text that does not parse is recorded as a failure and yields null, since a gtest ASSERT needs
// a function returning void.
Json parse(const std::string& text) {
  std::optional<Json> value = read_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Json());
}

std::string verify_reason(const AnswerVerifier& verifier, const Json& answer) {
  const Status status = verifier.verify(answer);
  return status ? "" : status.error();
}

// Key material shared by the tests of this file: the development signing key
// (4096 bits) that configure made, and the test keys configure made for these
// tests (tests/unit/signature/CMakeLists.txt), copied into the suite's folder.
class AnswerVerifierTest : public ::testing::Test {
 protected:
  // The folder comes first because the test keys are copied into it, and the copy must be done
  // before key-2048.pem is read from there. The 4096-bit private key is used from its own folder.
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    const auto& dir = folder_->path();
    key_4096_ = std::filesystem::path(build::DEV_KEYS_DIR) / "signing-key.pem";
    std::filesystem::copy(MAROVANE_TEST_KEYS_DIR, dir,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    public_4096_ = new PublicKey(testing::public_key_of(dir, key_4096_));
    public_2048_ = new PublicKey(testing::public_key_of(dir, dir / "key-2048.pem"));
  }
  static void TearDownTestSuite() {
    delete public_2048_;
    delete public_4096_;
    delete folder_;
  }

  // Gives null after recording the error, so callers assert on the result before they use it.
  static std::shared_ptr<const AnswerVerifier> verifier_for(const PublicKey& key) {
    auto verifier = AnswerVerifier::from_key(key.pem, key.sha256, ENVIRONMENT);
    EXPECT_TRUE(verifier) << verifier.error();
    return verifier ? *verifier : nullptr;
  }

  // "max" asks for the longest salt the key allows: with SHA-256 and a 4096-bit key that is 512 -
  // 32 - 2 = 478 bytes.
  static std::string sign(const std::filesystem::path& key, const std::string& message,
                          const char* salt = "max") {
    return testing::pss_sign(folder_->path(), key, message, salt);
  }

  static inline TempFolder* folder_ = nullptr;
  static inline std::filesystem::path key_4096_;
  static inline PublicKey* public_4096_ = nullptr;
  static inline PublicKey* public_2048_ = nullptr;
};

TEST_F(AnswerVerifierTest, EmbeddedKeyOfTheBuildIsUsable) {
  // Takes the key, pin and environment compiled into this build, so a build configured with a key
  // that from_key refuses fails here.
  const auto verifier = AnswerVerifier::from_key(
      build::EMBEDDED_KEY_PEM, build::EMBEDDED_KEY_SHA256, build::SERVER_ENVIRONMENT);
  ASSERT_TRUE(verifier) << verifier.error();
  EXPECT_EQ((*verifier)->key_sha256(), build::EMBEDDED_KEY_SHA256);
  EXPECT_EQ((*verifier)->environment(), build::SERVER_ENVIRONMENT);
}

TEST_F(AnswerVerifierTest, GoodAnswerVerifiesWhateverItsMemberOrderAndWhiteSpace) {
  const std::string digest = public_4096_->sha256;
  const std::string canonical = canonical_answer(digest);
  const std::string signature = sign(key_4096_, canonical);
  // 512 signature bytes are 170 groups of three and two left over: 171 * 4 = 684 characters with
  // one "=" at the end.
  ASSERT_EQ(signature.size(), 684u);
  ASSERT_EQ(signature.back(), '=');
  const auto verifier = verifier_for(*public_4096_);
  ASSERT_TRUE(verifier);

  // Replaces the closing brace with the three envelope members. The signature covers canonical
  // alone, so the verifier has to leave them out again.
  const std::string compact = canonical.substr(0, canonical.size() - 1) +
                              R"(,"sig_alg":"RSA-PSS-SHA256-v1","sig_version":1,"signature":")" +
                              signature + "\"}";
  EXPECT_EQ(verify_reason(*verifier, parse(compact)), "");
  EXPECT_EQ(verify_reason(*verifier, parse(wire_answer(digest, signature))), "");
}

TEST_F(AnswerVerifierTest, EveryRefusalGivesItsReason) {
  const std::string digest = public_4096_->sha256;
  const std::string canonical = canonical_answer(digest);
  const std::string signature = sign(key_4096_, canonical);
  // Real signatures that must still fail: a 32-byte salt where the maximal one is required, the
  // wire text in place of the canonical form, and a different key. All are proper base64, so the
  // refusal has to come from the signature check.
  const std::string salt_32 = sign(key_4096_, canonical, "32");
  const std::string over_wire_bytes = sign(key_4096_, wire_answer(digest, ""));
  const std::string signed_by_2048 = sign(folder_->path() / "key-2048.pem", canonical);
  const std::string raw = *decode_base64_strict(signature);
  // Without both characters in the signature, the base64url row would not cover both replacements.
  ASSERT_NE(signature.find('+'), std::string::npos);
  ASSERT_NE(signature.find('/'), std::string::npos);
  const auto verifier = verifier_for(*public_4096_);
  ASSERT_TRUE(verifier);

  // The text is captured by value because the change runs later, in the loop over the cases.
  const auto set_signature = [](std::string text) {
    return [text](Json& a) { a["signature"] = text; };
  };
  std::string base64url = signature;
  std::replace(base64url.begin(), base64url.end(), '+', '-');
  std::replace(base64url.begin(), base64url.end(), '/', '_');
  std::string pad_bits_set = signature;
  {
    char& last = pad_bits_set[pad_bits_set.size() - 2];  // before the one "="
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The last two bytes fill 16 of the 18 bits in three characters, so the third character's low
    // two bits are zero. Setting the lowest turns "A" (0) into "B" (1) or "E" (4) into "F" (5): a
    // lax decoder would give the same bytes, a strict one refuses.
    last = alphabet[alphabet.find(last) | 1];
  }

  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    const char* reason;
  };
  const char* const NOT_OBJECT = "the answer is not an object";
  const char* const NO_ISSUER = "the answer has no issuer claim";
  const char* const OTHER_ISSUER = "the answer belongs to another issuer";
  const char* const NO_SIGNATURE = "the answer lacks a valid signature";
  const char* const NOT_BASE64 = "the signature is not base64";
  const char* const FLOAT = "a signed answer carries a floating-point number";
  const char* const FAILED = "signature verification failed";
  // The same digest in another spelling, to show that the comparison is by exact text.
  std::string upper_digest = digest;
  std::transform(upper_digest.begin(), upper_digest.end(), upper_digest.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });

  // The unchanged row is the control: it shows that the refusals come from the changes. A float in
  // the payload also breaks the signature, yet the float text is expected, so that check comes
  // before verification. The rows from "511 bytes" on leave the payload alone and replace only the
  // signature, with a wrong length, too large a number or a value that does not fit.
  const Case cases[] = {
      {"unchanged", [](Json&) {}, ""},
      {"array", [](Json& a) { a = Json::array({a}); }, NOT_OBJECT},
      {"string", [](Json& a) { a = "x"; }, NOT_OBJECT},
      {"issuer missing", [](Json& a) { a.erase("issuer"); }, NO_ISSUER},
      {"issuer string", [](Json& a) { a["issuer"] = "production"; }, NO_ISSUER},
      {"issuer array", [](Json& a) { a["issuer"] = Json::array(); }, NO_ISSUER},
      {"other environment", [](Json& a) { a["issuer"]["environment"] = "Production"; },
       OTHER_ISSUER},
      {"environment missing", [](Json& a) { a["issuer"].erase("environment"); }, OTHER_ISSUER},
      {"environment not text", [](Json& a) { a["issuer"]["environment"] = 1; }, OTHER_ISSUER},
      {"digest uppercase", [&](Json& a) { a["issuer"]["signing_key_sha256"] = upper_digest; },
       OTHER_ISSUER},
      {"digest missing", [](Json& a) { a["issuer"].erase("signing_key_sha256"); }, OTHER_ISSUER},
      // The issuer is judged before the envelope and the signature.
      {"other issuer, bad signature",
       [](Json& a) {
         a["issuer"]["environment"] = "staging";
         a["signature"] = "!";
       },
       OTHER_ISSUER},
      {"sig_alg lowercase", [](Json& a) { a["sig_alg"] = "rsa-pss-sha256-v1"; }, NO_SIGNATURE},
      {"sig_alg missing", [](Json& a) { a.erase("sig_alg"); }, NO_SIGNATURE},
      {"sig_version 1.0", [](Json& a) { a["sig_version"] = 1.0; }, NO_SIGNATURE},
      {"sig_version \"1\"", [](Json& a) { a["sig_version"] = "1"; }, NO_SIGNATURE},
      {"sig_version 2", [](Json& a) { a["sig_version"] = 2; }, NO_SIGNATURE},
      {"sig_version missing", [](Json& a) { a.erase("sig_version"); }, NO_SIGNATURE},
      {"signature empty", set_signature(""), NO_SIGNATURE},
      {"signature missing", [](Json& a) { a.erase("signature"); }, NO_SIGNATURE},
      {"signature not text", [](Json& a) { a["signature"] = Json::array(); }, NO_SIGNATURE},
      {"final = dropped", set_signature(signature.substr(0, signature.size() - 1)), NOT_BASE64},
      {"line break", set_signature(signature.substr(0, 64) + "\n" + signature.substr(64)),
       NOT_BASE64},
      {"base64url", set_signature(base64url), NOT_BASE64},
      {"pad bits set", set_signature(pad_bits_set), NOT_BASE64},
      {"float in payload", [](Json& a) { a["package"]["size"] = 0.5; }, FLOAT},
      {"float deep in issuer", [](Json& a) { a["issuer"]["extra"] = Json::array({-0.0}); }, FLOAT},
      {"nonce changed", [](Json& a) { a["nonce"] = "0a1b2d"; }, FAILED},
      {"unread issuer member changed", [](Json& a) { a["issuer"]["key_id"] = "k2"; }, FAILED},
      {"member added", [](Json& a) { a["extra"] = nullptr; }, FAILED},
      {"member removed", [](Json& a) { a.erase("platform"); }, FAILED},
      {"nested text changed", [](Json& a) { a["notes"] = "cafe \xF0\x9F\x98\x80"; }, FAILED},
      {"number changed", [](Json& a) { a["package"]["size"] = 1235; }, FAILED},
      {"511 bytes", set_signature(testing::base64_encode(raw.substr(0, 511))), FAILED},
      {"513 bytes", set_signature(testing::base64_encode(raw + '\0')), FAILED},
      {"value above the modulus", set_signature(testing::base64_encode(std::string(512, '\xFF'))),
       FAILED},
      {"one bit flipped",
       [&](Json& a) {
         std::string flipped = raw;
         flipped[300] ^= 0x01;
         a["signature"] = testing::base64_encode(flipped);
       },
       FAILED},
      {"32-byte salt", set_signature(salt_32), FAILED},
      {"signed over the wire bytes", set_signature(over_wire_bytes), FAILED},
      {"signed by another key", set_signature(signed_by_2048), FAILED},
  };
  for (const Case& c : cases) {
    // Parsed anew for each case, so that no change carries over to the next.
    Json answer = parse(wire_answer(digest, signature));
    c.change(answer);
    EXPECT_EQ(verify_reason(*verifier, answer), c.reason) << c.what;
  }
}

// A 2048-bit key has 256-byte signatures, so the maximal salt is 256 - 32 - 2 = 222 bytes. All
// cases name the digest of this key, so the issuer check passes and a refusal concerns the
// signature.
TEST_F(AnswerVerifierTest, A2048BitKeyNeedsTheMaximalSaltToo) {
  const std::string digest = public_2048_->sha256;
  const std::string canonical = canonical_answer(digest);
  const auto verifier = verifier_for(*public_2048_);
  ASSERT_TRUE(verifier);
  const std::filesystem::path key = folder_->path() / "key-2048.pem";
  const std::filesystem::path other = folder_->path() / "other-2048.pem";
  struct Case {
    std::string signature;
    const char* reason;
  };
  for (const Case& c : {Case{sign(key, canonical), ""},
                        Case{sign(key, canonical, "32"), "signature verification failed"},
                        Case{sign(other, canonical), "signature verification failed"},
                        Case{sign(key_4096_, canonical), "signature verification failed"}}) {
    EXPECT_EQ(verify_reason(*verifier, parse(wire_answer(digest, c.signature))), c.reason)
        << c.signature;
  }
}

// Four threads verify a good and a bad answer 20 times each through one verifier, 160 calls in
// all, so that state shared between calls could show up as a wrong result.
TEST_F(AnswerVerifierTest, ThreadsShareOneVerifier) {
  const std::string digest = public_4096_->sha256;
  const Json good = parse(wire_answer(digest, sign(key_4096_, canonical_answer(digest))));
  Json bad = good;
  bad["nonce"] = "changed";
  const std::shared_ptr<const AnswerVerifier> verifier = verifier_for(*public_4096_);
  ASSERT_TRUE(verifier);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);  // one slot per thread, read after join
  for (int t = 0; t < 4; ++t) {
    // The index is copied because the loop goes on changing it, and the verifier copy adds an
    // owner. The answers and counters are used by reference and outlive the threads, which are
    // joined below.
    threads.emplace_back([&, t, verifier] {
      for (int i = 0; i < 20; ++i) {
        wrong[t] += verifier->verify(good) ? 0 : 1;
        wrong[t] += verifier->verify(bad) ? 1 : 0;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST_F(AnswerVerifierTest, UnusableKeysAreRefusedWithTheirTexts) {
  const auto& dir = folder_->path();
  // Moduli in hexadecimal: 1 + 510 + 1 = 512 digits make 2048 bits, and the leading C has its top
  // bit set, so the length is exact. The final B makes a number odd, the final A even.
  const std::string odd_2048 = "C" + std::string(510, '5') + "B";
  const std::string even_2048 = "C" + std::string(510, '5') + "A";
  const std::string odd_8192 = "C" + std::string(2046, '5') + "B";
  const std::string odd_4096 = "C" + std::string(1022, '5') + "B";

  struct Case {
    const char* what;
    PublicKey key;
    const char* error;  // "" when the key is usable
  };
  // Works on its own copy, so good stays intact, and keeps the old pin. The key with a missing
  // line no longer matches that pin, yet its DER error is expected, so structure is judged before
  // the pin.
  const auto with_pem = [](PublicKey key, std::string pem) {
    key.pem = std::move(pem);
    return key;
  };
  const auto with_pin = [](PublicKey key, std::string pin) {
    key.sha256 = std::move(pin);
    return key;
  };
  const PublicKey good = *public_2048_;
  std::string label_rsa = good.pem;
  label_rsa.replace(label_rsa.find("PUBLIC KEY"), 10, "RSA PUBLIC KEY");
  // rfind reaches the END line; find would hit the BEGIN line again, as "RSA PUBLIC KEY" still
  // contains the searched words.
  label_rsa.replace(label_rsa.rfind("PUBLIC KEY"), 10, "RSA PUBLIC KEY");
  std::string bad_character = good.pem;
  // The BEGIN line takes 26 characters and a line break, so index 40 lies in the first base64
  // line.
  bad_character[40] = '!';
  std::string line_missing = good.pem;
  // The search from 30 starts past the BEGIN line and finds the end of the first base64 line.
  // Erasing 65 characters removes the second line, 64 and its line break, so the base64 still
  // decodes but the DER is 48 bytes short.
  line_missing.erase(line_missing.find('\n', 30) + 1, 65);
  std::string wrong_pin = good.sha256;
  wrong_pin[10] = wrong_pin[10] == '0' ? '1' : '0';
  std::string upper_pin = good.sha256;
  std::transform(upper_pin.begin(), upper_pin.end(), upper_pin.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });

  // The accepted rows cover 2048 and 4096 bits, exponent 3 and the upper limit 2^33-1 =
  // 8589934591. Exponent 2^33 is even as well but gets the range text, so the range is checked
  // before parity; 0x010000 = 65536 is in range and gets the parity text.
  const Case cases[] = {
      {"2048 bits", good, ""},
      {"4096 bits, exponent 2^33-1", testing::craft_rsa_public_key(dir, odd_4096, "1FFFFFFFF"), ""},
      {"exponent 3", testing::craft_rsa_public_key(dir, odd_2048, "03"), ""},
      {"1024 bits", testing::public_key_of(dir, dir / "key-1024.pem"),
       "embedded public key is shorter than 2048 bits"},
      {"8192 bits", testing::craft_rsa_public_key(dir, odd_8192, "010001"),
       "embedded public key: the modulus is longer than 4096 bits"},
      {"even modulus", testing::craft_rsa_public_key(dir, even_2048, "010001"),
       "embedded public key: the modulus is even"},
      {"even exponent", testing::craft_rsa_public_key(dir, odd_2048, "010000"),
       "embedded public key: the public exponent is even"},
      {"exponent 2^33", testing::craft_rsa_public_key(dir, odd_2048, "0200000000"),
       "embedded public key: the public exponent is outside 2 to 8589934591"},
      {"exponent 1", testing::craft_rsa_public_key(dir, odd_2048, "01"),
       "embedded public key: the public exponent is outside 2 to 8589934591"},
      {"EC key", testing::public_key_of(dir, dir / "key-ec.pem"),
       "embedded public key: the key is not an rsaEncryption key"},
      {"RSA-PSS key", testing::public_key_of(dir, dir / "key-pss.pem"),
       "embedded public key: the key is not an rsaEncryption key"},
      {"not PEM", with_pem(good, "hello\n"), "embedded public key: no PEM block"},
      {"empty", with_pem(good, ""), "embedded public key: no PEM block"},
      {"bad base64 in PEM", with_pem(good, bad_character), "embedded public key: no PEM block"},
      {"END line missing", with_pem(good, good.pem.substr(0, good.pem.find("-----END"))),
       "embedded public key: no PEM block"},
      {"line missing", with_pem(good, line_missing),
       "embedded public key: the DER is not a SubjectPublicKeyInfo"},
      {"PKCS#1 label", with_pem(good, label_rsa),
       "embedded public key: the PEM block is not a public key"},
      {"wrong pin", with_pin(good, wrong_pin),
       "embedded public key does not match its pinned SHA-256"},
      {"uppercase pin", with_pin(good, upper_pin),
       "embedded public key does not match its pinned SHA-256"},
      {"empty pin", with_pin(good, ""), "embedded public key does not match its pinned SHA-256"},
  };
  for (const Case& c : cases) {
    const auto verifier = AnswerVerifier::from_key(c.key.pem, c.key.sha256, ENVIRONMENT);
    EXPECT_EQ(verifier ? "" : verifier.error(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace marovane
