/*
 * Passes the fuzzer's bytes unchanged to answer_verifier_entry and returns its result.
 */
#include "fuzz/signature/fuzz_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return marovane::fuzz::answer_verifier_entry(data, size);
}
