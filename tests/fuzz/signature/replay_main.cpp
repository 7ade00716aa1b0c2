// Runs one fuzzing entry point over every file of a corpus folder, so the
// seed corpus is exercised by ctest in builds without libFuzzer.
//   signature_fuzz_replay canonical_json|answer_verifier <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/signature/fuzz_entries.hpp"

// Exits with 2 for wrong arguments or an unknown entry name, 1 for a folder without files and 0
// after a full replay. A broken property aborts inside the entry instead.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s canonical_json|answer_verifier <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string_view which = argv[1];
  int (*entry)(const std::uint8_t*, std::size_t) = nullptr;
  if (which == "canonical_json") {
    entry = marovane::fuzz::canonical_json_entry;
  } else if (which == "answer_verifier") {
    entry = marovane::fuzz::answer_verifier_entry;
  } else {
    std::fprintf(stderr, "unknown entry %s\n", argv[1]);
    return 2;
  }
  std::vector<std::filesystem::path> files;
  // Looks at the top level only; files in subfolders are not replayed.
  for (const auto& item : std::filesystem::directory_iterator(argv[2])) {
    if (item.is_regular_file()) {
      files.push_back(item.path());
    }
  }
  // Without this check an empty folder would report success although nothing had been tested.
  if (files.empty()) {
    std::fprintf(stderr, "no corpus files in %s\n", argv[2]);
    return 1;
  }
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Printed before the call, so if the entry aborts, the last name on standard error is the
    // input that caused it.
    std::fprintf(stderr, "%s\n", file.filename().c_str());
    entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%zu inputs replayed through %s\n", files.size(), argv[1]);
  return 0;
}
