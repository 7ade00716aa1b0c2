// The fuzzing entry points of the signature unit, shared by the libFuzzer
// executables (clang, MAROVANE_FUZZ=ON) and by the replay driver that runs
// them over the seed corpus in every build. Each returns 0 and aborts the
// process when a property it checks does not hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace marovane::fuzz {

// Parses the bytes as JSON and writes the canonical form of the value: it must
// be printable ASCII, read back as JSON, and have itself as canonical form; or
// fail with the floating-point text only.
int canonical_json_entry(const std::uint8_t* data, std::size_t size);

// Parses the bytes as JSON and verifies them as an answer with the build's
// embedded key. An issuer digest "@" stands for the key's real digest, so seeds
// can reach the checks behind the issuer claim in any build. Every refusal
// must be one of the verifier's reason texts.
int answer_verifier_entry(const std::uint8_t* data, std::size_t size);

}  // namespace marovane::fuzz
