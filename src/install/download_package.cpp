#include "install/download_package.hpp"

#include <chrono>
#include <optional>
#include <string>

#include "core/ascii.hpp"
#include "core/constant_time.hpp"
#include "core/hex.hpp"
#include "install/download_pipeline.hpp"

namespace marovane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(150);

DownloadResult stop(DownloadStop why) { return DownloadResult(std::move(why)); }

// Runs the GET and hands each piece of the body to the pipeline, reporting
// progress; returns the number of bytes taken in, or why the transfer ended
// early (this side's stop reasons come before the exchange's own failure).
Expected<std::uint64_t, DownloadStop> receive_body(const ServerClient& server,
                                                   const Package& package, const CancelFlag& cancel,
                                                   InstallProgress& progress,
                                                   DownloadPipeline& file) {
  const std::uint64_t size = package.size_bytes;
  auto last_progress = Clock::now() - std::chrono::seconds(1);
  std::uint64_t received = 0;
  // The reason the transfer was stopped from this side, if it was.
  std::optional<DownloadStop> stopped_for;

  const auto take_piece = [&](std::string_view piece) -> bool {
    if (cancel.is_set()) {
      stopped_for = Cancelled{};
      return false;
    }
    if (!file.is_open()) {
      if (Status opened = file.open(); !opened) {
        stopped_for = Failure{opened.error()};
        return false;
      }
    }
    received += piece.size();
    if (received > size) {
      stopped_for = Failure{"the package is larger than announced"};
      return false;
    }
    if (Status appended = file.append(piece); !appended) {
      stopped_for = Failure{appended.error()};
      return false;
    }
    const auto now = Clock::now();
    if (now - last_progress >= PROGRESS_INTERVAL || received == size) {
      progress.downloaded(received, size);
      last_progress = now;
    }
    return true;
  };

  // Also while no byte arrives, so that Cancel works during a stall.
  const auto keep_going = [&]() -> bool {
    if (!cancel.is_set()) return true;
    stopped_for = Cancelled{};
    return false;
  };
  const Result<std::uint16_t> status =
      server.download(package.download_url, take_piece, keep_going);
  if (stopped_for) return std::move(*stopped_for);
  if (!status) return DownloadStop(Failure{status.error()});
  if (*status != 200) return DownloadStop(Failure{"HTTP " + std::to_string(*status)});
  return received;
}

}  // namespace

DownloadResult download_package(const ServerClient& server, const Package& package,
                                const std::filesystem::path& target, const CancelFlag& cancel,
                                InstallProgress& progress, std::optional<FileIdentity>* written) {
  DownloadPipeline file(target);  // hashes and writes on threads of its own
  const auto received = receive_body(server, package, cancel, progress, file);
  if (!received) return stop(received.error());
  if (!file.is_open()) {
    // An empty body: the loop would still have looked at the flag once.
    if (cancel.is_set()) return stop(Cancelled{});
    if (Status opened = file.open(); !opened) return stop(Failure{opened.error()});
  }
  const Result<Sha256Digest> digest = file.finish();
  if (!digest) return stop(Failure{digest.error()});
  if (Status synced = file.sync(); !synced) return stop(Failure{synced.error()});
  if (*received != package.size_bytes) {
    return stop(Failure{"the package is shorter than announced"});
  }
  if (!constant_time_eq(hex_lower(*digest), ascii_lowercase(package.sha256))) {
    return stop(Failure{"SHA-256 mismatch"});
  }
  if (written != nullptr) *written = file.identity();
  return Ok{};
}

}  // namespace marovane
