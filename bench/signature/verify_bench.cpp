// Cost of checking one signed answer with the build's embedded key (the
// 4096-bit development key unless the build says otherwise), next to the cost
// of its parts, so the share of the RSA public-key operation shows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "build_settings.hpp"
#include "core/json_text.hpp"
#include "signature/answer_verifier.hpp"
#include "signature/canonical_json.hpp"

extern char** environ;

namespace marovane {
namespace {

// Being noreturn, it lets callers use a result straight after the check that led here.
[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "verify_bench: %s\n", why.c_str());
  std::exit(1);
}

void run_openssl(const std::filesystem::path& folder, std::vector<std::string> words) {
  words.insert(words.begin(), "/usr/bin/openssl");
  // These pointers lead into the strings of words, so words must not change until the child is
  // started. The null at the end marks the end of the list for posix_spawn.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child changes directory, so plain names such as "message" resolve in the folder while
  // the bench keeps its own working directory.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t child = 0;
  int status = 0;
  // The order matters: waitpid runs only if the spawn succeeded, and the exit code is read only
  // after a normal exit.
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
      waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    give_up("openssl " + words[1] + " failed");
  }
  posix_spawn_file_actions_destroy(&actions);
}

// A typical package answer signed by the development key with the openssl
// command.
struct SignedAnswer {
  std::shared_ptr<const AnswerVerifier> verifier;
  Json answer;
};

// Built on the first call and then shared by the benchmarks that need it, so openssl runs once per
// process. A failure at any step ends the program.
const SignedAnswer& signed_answer() {
  static const SignedAnswer made = [] {
    auto verifier = AnswerVerifier::from_key(build::EMBEDDED_KEY_PEM, build::EMBEDDED_KEY_SHA256,
                                             build::SERVER_ENVIRONMENT);
    if (!verifier) give_up(verifier.error());
    const std::filesystem::path key =
        std::filesystem::path(build::DEV_KEYS_DIR) / "signing-key.pem";
    if (!std::filesystem::exists(key)) give_up("no development signing key at " + key.string());
    // The environment and key digest come from the verifier, so the answer names the same ones it
    // will be checked against.
    Json answer = {{"issuer",
                    {{"environment", (*verifier)->environment()},
                     {"signing_key_sha256", (*verifier)->key_sha256()}}},
                   {"nonce", "8c1f0e6a9b2d4c7e5f3a1b0d9e8f7a6b5c4d3e2f1a0b9c8d"},
                   {"server_time", "2025-05-01T10:00:00Z"},
                   {"schema", 1},
                   {"platform", "macos-arm64"},
                   {"package",
                    {{"version", "1.5.13"},
                     {"size", 187654321},
                     {"sha256", "3a7bd3e2360a3d29eea436fcfb7e44c735d117c42d1c1835420b6b9942dd4f1b"},
                     {"download_url", "/api/v1/installer/download/marovane-1.5.13.dmg"}}}};
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("marovane-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the message is complete before
    // openssl reads it. It holds the answer as it stands now, before the three signature fields
    // are added.
    std::ofstream(folder / "message") << *signed_form(answer);
    // The longest salt that fits is the key's length less the digest and two bytes: for a 4096-bit
    // key, 512 - 32 - 2 = 478 bytes.
    run_openssl(folder, {"dgst", "-sha256", "-sign", key.string(), "-sigopt",
                         "rsa_padding_mode:pss", "-sigopt", "rsa_mgf1_md:sha256", "-sigopt",
                         "rsa_pss_saltlen:max", "-out", "signature", "message"});
    // -A writes the base64 on one line, so the text can go into the answer as it is.
    run_openssl(folder, {"base64", "-A", "-in", "signature", "-out", "signature.b64"});
    std::ifstream in(folder / "signature.b64");
    answer["signature"] = std::string(std::istreambuf_iterator<char>(in), {});
    answer["sig_alg"] = "RSA-PSS-SHA256-v1";
    answer["sig_version"] = 1;
    std::filesystem::remove_all(folder);
    // Checked once before any timing, as a rejected answer could leave early and make the figure
    // meaningless.
    if (const Status status = (*verifier)->verify(answer); !status) give_up(status.error());
    return SignedAnswer{*verifier, std::move(answer)};
  }();
  return made;
}

void verify_typical_answer(benchmark::State& state) {
  // Fetched before the loop, which keeps key loading and signing out of the measured time.
  const SignedAnswer& answer = signed_answer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(answer.verifier->verify(answer.answer));
  }
}
BENCHMARK(verify_typical_answer)->Unit(benchmark::kMicrosecond);

// Everything but the RSA operation: the signed form of the same answer.
void signed_form_of_typical_answer(benchmark::State& state) {
  const SignedAnswer& answer = signed_answer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(signed_form(answer.answer));
  }
}
BENCHMARK(signed_form_of_typical_answer)->Unit(benchmark::kMicrosecond);

// Building the verifier at start: PEM, DER, key rules and the pinned digest.
void embedded_verifier(benchmark::State& state) {
  for (auto _ : state) {
    // Each round builds a new verifier and drops it. Nothing here calls signed_answer, so this
    // benchmark needs neither the signing key nor openssl.
    benchmark::DoNotOptimize(AnswerVerifier::from_key(
        build::EMBEDDED_KEY_PEM, build::EMBEDDED_KEY_SHA256, build::SERVER_ENVIRONMENT));
  }
}
BENCHMARK(embedded_verifier)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace marovane

// Supplies main, which runs the benchmarks registered above; a filter that leaves out the first
// two also leaves out the signing.
BENCHMARK_MAIN();
