/*
 * Checks properties of the canonical JSON writer and the answer verifier on arbitrary bytes. Both
 * entries first parse the input and return 0 when it is not JSON, so only parsed values reach the
 * code under test. A property that fails goes to broken, which prints it and aborts, making the
 * input show up as a crash.
 */
#include "fuzz/signature/fuzz_entries.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "build_settings.hpp"
#include "core/json_text.hpp"
#include "signature/answer_verifier.hpp"
#include "signature/canonical_json.hpp"

namespace marovane::fuzz {
namespace {

// Compared exactly by both entries, so it has to stay identical to the text canonical_json
// returns.
constexpr std::string_view FLOAT_FAILURE = "a signed answer carries a floating-point number";

[[noreturn]] void broken(const char* property) {
  std::fprintf(stderr, "fuzz property broken: %s\n", property);
  std::abort();
}

std::optional<Json> parse(const std::uint8_t* data, std::size_t size) {
  return read_json(std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace

int canonical_json_entry(const std::uint8_t* data, std::size_t size) {
  const std::optional<Json> value = parse(data, size);
  if (!value) {
    return 0;
  }
  const Result<std::string> form = canonical_json(*value);
  if (!form) {
    if (form.error() != FLOAT_FAILURE) {
      broken("canonical_json failed with another text");
    }
    return 0;
  }
  for (const char c : *form) {
    // Works whether char is signed or not: byte 0xC3 is either -61, caught by the first
    // comparison, or 195, caught by the second.
    if (c < 0x20 || c > 0x7E) {
      broken("canonical form holds a byte outside printable ASCII");
    }
  }
  const std::optional<Json> again = read_json(*form);
  if (!again || *again != *value) {
    broken("canonical form does not read back as the same value");
  }
  // Checks that the form is stable: writing the value read back must give the same bytes.
  const Result<std::string> twice = canonical_json(*again);
  if (!twice || *twice != *form) {
    broken("canonical form is not its own canonical form");
  }
  return 0;
}

int answer_verifier_entry(const std::uint8_t* data, std::size_t size) {
  // Built on the first call and reused for later inputs, so the key is loaded once per process.
  static const std::shared_ptr<const AnswerVerifier> verifier = [] {
    auto made = AnswerVerifier::from_key(build::EMBEDDED_KEY_PEM, build::EMBEDDED_KEY_SHA256,
                                         build::SERVER_ENVIRONMENT);
    if (!made) {
      broken("the embedded key of this build is unusable");
    }
    return *made;
  }();
  std::optional<Json> answer = parse(data, size);
  if (!answer) {
    return 0;
  }
  if (answer->is_object()) {
    const auto issuer = answer->find("issuer");
    // A missing digest defaults to null, which differs from "@", so such an answer goes to the
    // verifier unchanged.
    if (issuer != answer->end() && issuer->is_object() &&
        issuer->value("signing_key_sha256", Json()) == "@") {
      (*issuer)["signing_key_sha256"] = verifier->key_sha256();
    }
  }
  const Status status = verifier->verify(*answer);
  // Acceptance counts as a broken property, so a correctly signed answer must not be put in the
  // corpus: it would abort the run.
  if (status) {
    broken("an answer without a genuine signature was accepted");
  }
  // Matched by whole text: a reason added or reworded in the verifier must be changed here as
  // well, or its refusals abort.
  static constexpr std::string_view REASONS[] = {"the answer is not an object",
                                                 "the answer has no issuer claim",
                                                 "the answer belongs to another issuer",
                                                 "the answer lacks a valid signature",
                                                 "the signature is not base64",
                                                 FLOAT_FAILURE,
                                                 "malformed signature",
                                                 "signature verification failed"};
  for (const std::string_view reason : REASONS) {
    if (status.error() == reason) {
      return 0;
    }
  }
  broken("verify refused with an unknown reason");
}

}  // namespace marovane::fuzz
