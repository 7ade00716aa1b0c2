// Install benchmarks; figures are printed, nothing is asserted.
//
//   install_bench [--download-mib N] [--resume-mib M] [--rss-mib A,B,...] [--copy SETS]
//                 [--rounds R]
//
// 1. Download + size + SHA-256 + full flush of an N MiB package over TLS on
//    127.0.0.1 by download_package, next to curl recipes against the same URL,
//    medians of R rounds. nginx serves the package in front of the
//    development release server, so the source is not the bottleneck.
//    Then an M MiB download whose connection is dropped once half way (and
//    resumed), next to the same download undisturbed, both through the same
//    TCP relay in front of nginx, medians of R rounds.
// 2. Peak resident memory of the headless host while it downloads packages of
//    the sizes A, B, ... (MiB) through the same nginx.
// 3. copy_app against the copy tool run alone and a plain cp -a, on bundles
//    given as FILES:MIB pairs separated by commas (default 20000:1536,2000:150),
//    medians of R rounds; then the copy with what follows it before the
//    exchange (seal_staged_copy: group and other write taken off, every entry
//    flushed) against the copy tool and cp -a each followed by a sync of the
//    volume.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "build_settings.hpp"
#include "dropping_relay.hpp"
#include "e2e_paths.hpp"
#include "headless_host.hpp"
#include "install/download_package.hpp"
#include "install/replace_app.hpp"
#include "nginx_front.hpp"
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
  long peak_kib = 0;       // of the child that did the work; 0 when not measured
  double cpu_seconds = 0;  // user + system of the child and the children it waited for
};

double cpu_of(const rusage& usage) {
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// User + system time of every nginx process so far, from /proc.
double nginx_cpu_seconds() {
  double total = 0;
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text) || text.find("(nginx)") == std::string::npos) continue;
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    total += static_cast<double>(utime + stime) / ticks;
  }
  return total;
}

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
  return Figure{seconds, usage.ru_maxrss, cpu_of(usage)};
}

Figure shell(const std::string& command) {
  return in_child([&] { return std::system(command.c_str()) == 0; });
}

std::string load() {
  std::ifstream file("/proc/loadavg");
  std::string one, five;
  file >> one >> five;
  return "load " + one + " " + five;
}

// Named series of measurements, printed as medians side by side.
class Table {
 public:
  // cpu: the work's own processor time; server_cpu: the server's during it.
  void add(const std::string& name, double seconds, double cpu = -1, double server_cpu = -1) {
    if (!series_.count(name)) order_.push_back(name);
    series_[name].push_back(seconds);
    if (cpu >= 0) cpu_[name].push_back(cpu);
    if (server_cpu >= 0) server_cpu_[name].push_back(server_cpu);
  }
  // The rows' processor time (medians), where it was measured.
  void print_cpu() const {
    for (const std::string& name : order_) {
      if (!cpu_.count(name)) continue;
      std::printf("  %-46s cpu %6.3f s", name.c_str(), median_of(cpu_.at(name)));
      if (server_cpu_.count(name)) {
        std::printf("  + server %6.3f s", median_of(server_cpu_.at(name)));
      }
      std::printf("\n");
    }
  }
  double median(const std::string& name) const { return median_of(series_.at(name)); }
  // Each row with its median, throughput and the ratio of the first row's
  // speed to its own (above 1: the first row is faster).
  void print(double mib) const {
    const double first = median(order_.front());
    for (const std::string& name : order_) {
      const double m = median(name);
      std::printf("  %-46s %7.3f s  %8.1f MiB/s  first is %5.2fx  (", name.c_str(), m, mib / m,
                  m / first);
      for (double value : series_.at(name)) std::printf(" %.3f", value);
      std::printf(" )\n");
    }
  }

 private:
  static double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }

  std::vector<std::string> order_;
  std::map<std::string, std::vector<double>> series_;
  std::map<std::string, std::vector<double>> cpu_;
  std::map<std::string, std::vector<double>> server_cpu_;
};

void write_random_file(const fs::path& path, std::uint64_t mib) {
  std::ofstream file(path, std::ios::binary);
  std::mt19937_64 random(42 + mib);
  std::vector<std::uint64_t> block(131072);
  for (std::uint64_t i = 0; i < mib; ++i) {
    for (auto& word : block) word = random();
    file.write(reinterpret_cast<const char*>(block.data()), block.size() * sizeof(std::uint64_t));
  }
}

// Figure 1: download_package against the curl recipes.
void bench_download(const fs::path& scratch, const std::string& front_url, std::uint64_t mib,
                    int rounds) {
  auto pins = parse_key_pins(build::SERVER_KEY_PINS);
  auto verifier = AnswerVerifier::from_key(build::EMBEDDED_KEY_PEM, build::EMBEDDED_KEY_SHA256,
                                           build::SERVER_ENVIRONMENT);
  auto client = ServerClient::create(front_url, *pins);
  const std::string version = "9.0." + std::to_string(mib);
  auto package = client->request_package(**verifier, version);
  if (!package) {
    std::fprintf(stderr, "package request: %s\n", to_text(package.error()).c_str());
    return;
  }
  const std::string url = package->download_url;
  const std::string ca = (e2e::dev_keys_dir() / "ca.pem").string();
  const std::string target = (scratch / "download.dmg").string();
  const std::string curl = "curl -s --cacert '" + ca + "' '" + url + "'";

  std::printf("download of %llu MiB over TLS on 127.0.0.1 from nginx, median of %d (%s)\n",
              static_cast<unsigned long long>(mib), rounds, load().c_str());
  Table table;
  // Each recipe with its own and the server's processor time.
  const auto measure = [&](const std::string& name, const auto& work) {
    fs::remove(target);
    const double server_before = nginx_cpu_seconds();
    const Figure figure = in_child(work);
    table.add(name, figure.seconds, figure.cpu_seconds, nginx_cpu_seconds() - server_before);
  };
  const auto recipe = [&](const std::string& command) {
    return [command] { return std::system(command.c_str()) == 0; };
  };
  for (int round = 0; round < rounds; ++round) {
    measure("download_package (size, SHA-256, full flush)", [&] {
      CancelFlag cancel;
      NoProgress progress;
      const DownloadResult done = download_package(*client, *package, target, cancel, progress, {});
      if (const auto* failed = done ? nullptr : std::get_if<Failure>(&done.error())) {
        std::fprintf(stderr, "  %s\n", failed->text.c_str());
      }
      return bool(done);
    });
    measure("curl | sha256sum", recipe(curl + " | sha256sum >/dev/null"));
    measure("curl -o FILE && sha256sum FILE (two-pass)",
            recipe(curl + " -o '" + target + "' && sha256sum '" + target + "' >/dev/null"));
    measure("curl -o FILE && sync (ceiling)", recipe(curl + " -o '" + target + "' && sync"));
    measure("curl -o /dev/null (the transport alone)", recipe(curl + " -o /dev/null"));
  }
  fs::remove(target);
  table.print(static_cast<double>(mib));
  std::printf("  processor time, medians (the machine has %ld cores):\n",
              ::sysconf(_SC_NPROCESSORS_ONLN));
  table.print_cpu();
  std::printf("  (%s)\n", load().c_str());
}

// Figure 1b: a download dropped once at 50 % and resumed, against the same
// download undisturbed.
void bench_resume(const fs::path& scratch, int front_port, std::uint64_t mib, int rounds) {
  auto relay = bench::DroppingRelay::start(front_port);
  if (!relay) {
    std::fprintf(stderr, "%s\n", relay.error().c_str());
    return;
  }
  auto pins = parse_key_pins(build::SERVER_KEY_PINS);
  auto verifier = AnswerVerifier::from_key(build::EMBEDDED_KEY_PEM, build::EMBEDDED_KEY_SHA256,
                                           build::SERVER_ENVIRONMENT);
  // Through the relay, so that the package's address leads there too.
  auto client =
      ServerClient::create("https://127.0.0.1:" + std::to_string((*relay)->port()), *pins);
  auto package = client->request_package(**verifier, "9.0." + std::to_string(mib));
  if (!package) {
    std::fprintf(stderr, "package request: %s\n", to_text(package.error()).c_str());
    return;
  }
  const std::string target = (scratch / "resumed.dmg").string();
  std::printf(
      "download of %llu MiB dropped once at 50 %% and resumed, against undisturbed, both through "
      "a TCP relay in front of nginx, median of %d (%s)\n",
      static_cast<unsigned long long>(mib), rounds, load().c_str());
  Table table;
  const auto download = [&] {
    CancelFlag cancel;
    NoProgress progress;
    int resumed = 0;
    const DownloadResult done = download_package(*client, *package, target, cancel, progress,
                                                 [&](std::string_view) { ++resumed; });
    if (const auto* failed = done ? nullptr : std::get_if<Failure>(&done.error())) {
      std::fprintf(stderr, "  %s\n", failed->text.c_str());
    }
    return bool(done) && resumed <= 1;
  };
  int drops_missing = 0;
  // Bytes from the server per download, over its size: the cost of the drop.
  std::vector<double> undisturbed_bytes, dropped_bytes;
  const auto share = [&](std::uint64_t before) {
    return static_cast<double>((*relay)->bytes_from_server() - before) /
           static_cast<double>(package->size_bytes);
  };
  for (int round = 0; round < rounds; ++round) {
    fs::remove(target);
    (*relay)->drop_once_after(0);
    std::uint64_t before = (*relay)->bytes_from_server();
    table.add("undisturbed", in_child(download).seconds);
    undisturbed_bytes.push_back(share(before));
    fs::remove(target);
    const int dropped_before = (*relay)->dropped();
    before = (*relay)->bytes_from_server();
    (*relay)->drop_once_after(package->size_bytes / 2);
    table.add("dropped once at 50 %, resumed", in_child(download).seconds);
    dropped_bytes.push_back(share(before));
    drops_missing += (*relay)->dropped() == dropped_before + 1 ? 0 : 1;
  }
  fs::remove(target);
  table.print(static_cast<double>(mib));
  const double ratio = table.median("dropped once at 50 %, resumed") / table.median("undisturbed");
  std::printf(
      "  dropped / undisturbed: %.2fx, of which the product's 1 s wait before the second attempt "
      "is %.2fx%s\n",
      ratio, 1.0 / table.median("undisturbed"),
      drops_missing > 0 ? "  (a round was not dropped!)" : "");
  const auto print_share = [](const char* name, const std::vector<double>& values) {
    std::printf("  bytes from the server / package size, %-30s", name);
    for (double value : values) std::printf(" %.3f", value);
    std::printf("\n");
  };
  print_share("undisturbed:", undisturbed_bytes);
  print_share("dropped once, resumed:", dropped_bytes);
}

long vm_hwm_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Figure 2: the headless host's peak memory up to the end of its download.
void bench_host_memory(const e2e::ReleaseServer& server, const std::string& front_url,
                       const std::vector<std::uint64_t>& sizes) {
  std::printf("peak RSS of the headless host through its download (%s)\n", load().c_str());
  for (std::uint64_t mib : sizes) {
    auto host =
        e2e::HeadlessHost::start(server, {.env = {{"MAROVANE_SERVER_BASE_URL", front_url}}});
    if (!host) {
      std::fprintf(stderr, "headless host: %s\n", host.error().c_str());
      return;
    }
    (void)(*host)->send(Json{{"type", "install"},
                             {"dir", ((*host)->scratch() / "Applications").string()},
                             {"dock", false},
                             {"version", "9.0." + std::to_string(mib)}});
    const auto start = Clock::now();
    bool downloaded = false;
    for (;;) {
      const auto event = (*host)->read_event("", std::chrono::seconds(600));
      if (!event) break;
      const std::string type = (*event).value("type", "");
      if (type == "failed" || (type == "progress" && (*event).value("phase", "") == "verify")) {
        downloaded = type == "progress";
        if (!downloaded) std::fprintf(stderr, "  %s\n", event->dump().c_str());
        break;
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("  %5llu MiB  %s  peak RSS %6.1f MiB  (%.2f s from the install message)\n",
                static_cast<unsigned long long>(mib), downloaded ? "downloaded" : "FAILED   ",
                vm_hwm_kib((*host)->pid()) / 1024.0, seconds);
    (*host)->close_input();
    (void)(*host)->wait();
  }
}

// Figure 3: copy_app against the copy tool alone and cp -a.
void bench_copy(const fs::path& scratch, int files, std::uint64_t mib, int rounds) {
  const fs::path out = scratch / "bundle";
  fs::remove_all(out);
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
  std::printf("copy of a %d-file, %llu MiB bundle, median of %d (%s)\n", files,
              static_cast<unsigned long long>(mib), rounds, load().c_str());
  const fs::path staging = scratch / "staging";
  const std::string quoted_source = "'" + source.string() + "' '" + staging.string() + "'";
  Table table;
  Table durable;
  for (int round = 0; round < rounds; ++round) {
    table.add("copy_app (ditto, progress every 0.4 s)",
              in_child([&] {
                NoProgress progress;
                return bool(copy_app(tools, source, staging, progress));
              }).seconds);
    fs::remove_all(staging);
    table.add("the copy tool alone (ditto --noqtn --noacl)",
              shell("'" + tools.ditto.string() + "' --noqtn --noacl " + quoted_source).seconds);
    fs::remove_all(staging);
    table.add("cp -a", shell("cp -a " + quoted_source).seconds);
    fs::remove_all(staging);
    // What the install does before the exchange, against the same bytes
    // copied and then flushed by the system's sync of the whole volume.
    ::sync();
    durable.add("copy_app + seal_staged_copy (go-w, every entry flushed)",
                in_child([&] {
                  NoProgress progress;
                  return copy_app(tools, source, staging, progress) &&
                         seal_staged_copy(source, staging);
                }).seconds);
    fs::remove_all(staging);
    ::sync();
    durable.add("ditto --noqtn --noacl && sync -f",
                shell("'" + tools.ditto.string() + "' --noqtn --noacl " + quoted_source +
                      " && sync -f '" + staging.string() + "'")
                    .seconds);
    fs::remove_all(staging);
    ::sync();
    durable.add("cp -a && sync -f",
                shell("cp -a " + quoted_source + " && sync -f '" + staging.string() + "'").seconds);
    fs::remove_all(staging);
    ::sync();
  }
  table.print(static_cast<double>(mib));
  std::printf("  made durable before the exchange:\n");
  durable.print(static_cast<double>(mib));
  std::printf("  (%s)\n", load().c_str());
  fs::remove_all(out);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t download_mib = 1024;
  std::uint64_t resume_mib = 1024;
  std::string rss_sizes = "100,1024,2048";
  std::string copy_sets = "20000:1536,2000:150";
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--download-mib") download_mib = std::stoull(argv[i + 1]);
    if (name == "--resume-mib") resume_mib = std::stoull(argv[i + 1]);
    if (name == "--rss-mib") rss_sizes = argv[i + 1];
    if (name == "--copy") copy_sets = argv[i + 1];
    if (name == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  auto scratch = e2e::make_scratch_dir("marovane-install-bench");
  if (!scratch) return 1;
  std::vector<std::uint64_t> rss_mib;
  for (const std::string& size : split(rss_sizes, ',')) {
    if (!size.empty() && size != "0") rss_mib.push_back(std::stoull(size));
  }
  if (download_mib > 0 || resume_mib > 0 || !rss_mib.empty()) {
    const fs::path packages = *scratch / "packages";
    fs::create_directories(packages);
    std::vector<std::uint64_t> sizes = rss_mib;
    if (download_mib > 0) sizes.push_back(download_mib);
    if (resume_mib > 0) sizes.push_back(resume_mib);
    for (std::uint64_t mib : sizes) {
      const fs::path file = packages / ("marovane-9.0." + std::to_string(mib) + ".dmg");
      if (!fs::exists(file)) write_random_file(file, mib);
    }
    ::setenv("SSL_CERT_FILE", (e2e::dev_keys_dir() / "ca.pem").c_str(), 1);
    auto server = e2e::ReleaseServer::start({.packages = packages, .extra_args = {"--quiet"}});
    if (!server) {
      std::fprintf(stderr, "release server: %s\n", server.error().c_str());
      return 1;
    }
    auto front = bench::NginxFront::start(*scratch / "nginx", packages, (*server)->port());
    if (!front) {
      std::fprintf(stderr, "%s\n", front.error().c_str());
      return 1;
    }
    if (download_mib > 0) {
      bench_download(*scratch, (*front)->base_url(), download_mib, rounds);
    }
    if (resume_mib > 0) bench_resume(*scratch, (*front)->port(), resume_mib, rounds);
    if (!rss_mib.empty()) bench_host_memory(**server, (*front)->base_url(), rss_mib);
  }
  for (const std::string& set : split(copy_sets, ',')) {
    const auto pair = split(set, ':');
    if (pair.size() != 2 || pair[0] == "0") continue;
    bench_copy(*scratch, std::stoi(pair[0]), std::stoull(pair[1]), rounds);
  }
  fs::remove_all(*scratch);
}
