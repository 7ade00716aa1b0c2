/*
 * Passes the fuzzer's bytes unchanged to canonical_json_entry and returns its result.
 */
#include "fuzz/signature/fuzz_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return marovane::fuzz::canonical_json_entry(data, size);
}
