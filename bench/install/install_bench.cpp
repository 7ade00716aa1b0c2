// Install benchmarks; figures are printed, nothing is asserted.
//
//   install_bench [--download-mib N] [--copy-files N] [--copy-mib N]
//
// 1. Download + size + SHA-256 + full flush of an N MiB package from the
//    development release server over TLS on 127.0.0.1, by download_package,
//    next to curl recipes against the same URL; with the peak resident memory of
//    the process that ran download_package (a child of its own).
// 2. copy_app (ditto polled every 0.4 s with tree_size) against a plain cp -a of
//    a bundle of N files.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "build_settings.hpp"
#include "e2e_paths.hpp"
#include "install/download_package.hpp"
#include "install/replace_app.hpp"
#include "release_server.hpp"
#include "server/server_client.hpp"
#include "signature/answer_verifier.hpp"

namespace fs = std::filesystem;
using namespace marovane;
using Clock = std::chrono::steady_clock;

namespace {

// The figures leave the progress reports out.
struct NoProgress final : InstallProgress {
  void download_started(std::uint64_t, std::string_view) override {}
  void downloaded(std::uint64_t, std::uint64_t) override {}
  void verified() override {}
  void copied(double) override {}
  void finished() override {}
};

struct Figure {
  double seconds = 0;
  long peak_kib = 0;  // of the child that did the work; 0 when not measured
};

// Runs the work in a forked child and measures its time and peak memory.
template <typename Work>
Figure in_child(Work work) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "  (the measured work failed)\n");
  }
  return Figure{seconds, usage.ru_maxrss};
}

Figure shell(const std::string& command) {
  return in_child([&] { return std::system(command.c_str()) == 0; });
}

void print(const char* name, const Figure& figure, double mib) {
  std::printf("  %-44s %7.2f s  %8.1f MiB/s", name, figure.seconds, mib / figure.seconds);
  if (figure.peak_kib > 0) std::printf("  peak RSS %6.1f MiB", figure.peak_kib / 1024.0);
  std::printf("\n");
}

void write_random_file(const fs::path& path, std::uint64_t mib) {
  std::ofstream file(path, std::ios::binary);
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> block(131072);
  for (std::uint64_t i = 0; i < mib; ++i) {
    for (auto& word : block) word = random();
    file.write(reinterpret_cast<const char*>(block.data()), block.size() * sizeof(std::uint64_t));
  }
}

void bench_download(const fs::path& scratch, std::uint64_t mib) {
  const fs::path packages = scratch / "packages";
  fs::create_directories(packages);
  write_random_file(packages / "marovane-9.0.0.dmg", mib);
  auto server = e2e::ReleaseServer::start({.packages = packages, .extra_args = {"--quiet"}});
  if (!server) {
    std::fprintf(stderr, "release server: %s\n", server.error().c_str());
    return;
  }
  auto pins = parse_key_pins(build::SERVER_KEY_PINS);
  auto verifier = AnswerVerifier::from_key(build::EMBEDDED_KEY_PEM, build::EMBEDDED_KEY_SHA256,
                                           build::SERVER_ENVIRONMENT);
  ::setenv("SSL_CERT_FILE", (e2e::dev_keys_dir() / "ca.pem").c_str(), 1);
  auto client = ServerClient::create((*server)->base_url(), *pins);
  auto package = client->request_package(**verifier, "9.0.0");
  if (!package) {
    std::fprintf(stderr, "package request: %s\n", to_text(package.error()).c_str());
    return;
  }
  const std::string url = package->download_url;
  const std::string ca = (e2e::dev_keys_dir() / "ca.pem").string();
  const std::string target = (scratch / "download.dmg").string();
  const std::string curl = "curl -s --cacert '" + ca + "' '" + url + "'";

  std::printf("download of %llu MiB over TLS on 127.0.0.1\n", static_cast<unsigned long long>(mib));
  const double m = static_cast<double>(mib);
  for (int round = 0; round < 2; ++round) {
    print("download_package (size, SHA-256, full flush)", in_child([&] {
            CancelFlag cancel;
            NoProgress progress;
            const DownloadResult done =
                download_package(*client, *package, target, cancel, progress);
            if (const auto* failed = done ? nullptr : std::get_if<Failure>(&done.error())) {
              std::fprintf(stderr, "  %s\n", failed->text.c_str());
            }
            return bool(done);
          }),
          m);
    print("curl | sha256sum", shell(curl + " | sha256sum >/dev/null"), m);
    print("curl -o FILE && sha256sum FILE",
          shell(curl + " -o '" + target + "' && sha256sum '" + target + "' >/dev/null"), m);
    print("curl -o FILE && sync (ceiling)", shell(curl + " -o '" + target + "' && sync"), m);
  }
  fs::remove(target);
}

void bench_copy(const fs::path& scratch, int files, std::uint64_t mib) {
  const fs::path out = scratch / "bundle";
  const std::string make =
      std::string(MAROVANE_BENCH_SOURCE_DIR) +
      "/tools/make-package --version 9.0.0 --bundle-only --unsigned --output '" + out.string() +
      "' --files " + std::to_string(files) + " --size " + std::to_string(mib) + "M >/dev/null";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "make-package failed\n");
    return;
  }
  const fs::path source = out / "Marovane.app";
  const Tools tools = Tools::in(build::TOOL_DIR);
  std::printf("copy of a %d-file, %llu MiB bundle\n", files, static_cast<unsigned long long>(mib));
  const double m = static_cast<double>(mib);
  for (int round = 0; round < 2; ++round) {
    const fs::path staging = scratch / "staging";
    print("copy_app (ditto, tree_size every 0.4 s)", in_child([&] {
            NoProgress progress;
            return bool(copy_app(tools, source, staging, progress));
          }),
          m);
    fs::remove_all(staging);
    print("cp -a", shell("cp -a '" + source.string() + "' '" + staging.string() + "'"), m);
    fs::remove_all(staging);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t download_mib = 1024, copy_mib = 1536;
  int copy_files = 20000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--download-mib") download_mib = std::stoull(argv[i + 1]);
    if (name == "--copy-files") copy_files = std::stoi(argv[i + 1]);
    if (name == "--copy-mib") copy_mib = std::stoull(argv[i + 1]);
  }
  auto scratch = e2e::make_scratch_dir("marovane-install-bench");
  if (!scratch) return 1;
  if (download_mib > 0) bench_download(*scratch, download_mib);
  if (copy_files > 0) bench_copy(*scratch, copy_files, copy_mib);
  fs::remove_all(*scratch);
}
