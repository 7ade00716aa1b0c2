#include "install/download_package.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "core/ascii.hpp"
#include "core/constant_time.hpp"
#include "core/hex.hpp"
#include "install/download_pipeline.hpp"

namespace marovane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(150);
// How often a wait between attempts looks at the cancel flag.
constexpr auto CANCEL_POLL = std::chrono::milliseconds(50);

DownloadResult stop(DownloadStop why) { return DownloadResult(std::move(why)); }

// What the attempts of one download share; the install worker's alone.
struct Transfer {
  const Package& package;
  const CancelFlag& cancel;
  InstallProgress& progress;
  DownloadPipeline& file;
  std::string url;             // where the next attempt asks
  bool redirected = false;     // url is one a redirect named
  std::uint64_t received = 0;  // bytes in the file and the digest
  // The strong ETag, else the Last-Modified, of the answer begun from zero.
  std::optional<std::string> validator{};
  Clock::time_point last_progress = Clock::now() - std::chrono::seconds(1);
};

// How one attempt ended.
struct Attempt {
  // Set: the download ends with this, whatever attempts remain.
  std::optional<DownloadStop> final;
  // Otherwise, when not complete: the failure, which a later attempt may mend.
  std::string error;
  bool complete = false;
};

std::string expected_content_range(std::uint64_t from, std::uint64_t size) {
  return "bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
         std::to_string(size);
}

// One GET of the whole package or, on a later attempt, of the rest of it.
Attempt attempt_once(const ServerClient& server, Transfer& t, bool later) {
  const std::uint64_t size = t.package.size_bytes;
  Attempt result;
  DownloadRequest request;
  request.url = t.url;
  request.redirected = t.redirected;
  request.body_limit = download_body_limit(size);
  const bool ranged = t.received > 0 && t.validator.has_value();
  if (ranged) {
    request.headers = {"Range: bytes=" + std::to_string(t.received) + "-",
                       "If-Range: " + *t.validator};
  }
  std::optional<std::uint16_t> refused;

  request.on_head = [&](const DownloadHead& head) {
    if (head.status == 200) {
      if (t.file.is_open()) {
        if (Status restarted = t.file.restart(); !restarted) {
          result.final = Failure{restarted.error()};
          return false;
        }
        t.received = 0;
        t.last_progress = Clock::now() - std::chrono::seconds(1);
      }
      // If-Range takes a strong validator only.
      t.validator = head.etag && !head.etag->starts_with("W/") ? head.etag : head.last_modified;
    } else if (!(head.status == 206 && ranged &&
                 head.content_range == expected_content_range(t.received, size))) {
      refused = head.status;
      return false;
    }
    t.url = head.url;
    t.redirected = head.redirected;
    return true;
  };

  request.on_chunk = [&](std::string_view piece) -> bool {
    if (t.cancel.is_set()) {
      result.final = Cancelled{};
      return false;
    }
    if (!t.file.is_open()) {
      if (Status opened = t.file.open(); !opened) {
        result.final = Failure{opened.error()};
        return false;
      }
    }
    t.received += piece.size();
    if (t.received > size) {
      result.final = Failure{"the package is larger than announced"};
      return false;
    }
    if (Status appended = t.file.append(piece); !appended) {
      result.final = Failure{appended.error()};
      return false;
    }
    const auto now = Clock::now();
    if (now - t.last_progress >= PROGRESS_INTERVAL || t.received == size) {
      t.progress.downloaded(t.received, size);
      t.last_progress = now;
    }
    return true;
  };

  // Also while no byte arrives, so that Cancel works during a stall.
  request.keep_going = [&]() -> bool {
    if (!t.cancel.is_set()) return true;
    result.final = Cancelled{};
    return false;
  };

  const DownloadOutcome outcome = server.download(request);
  if (result.final) return result;
  if (refused) {
    const std::string text = "HTTP " + std::to_string(*refused);
    // A server error on a later request is one more sign of a bad connection.
    if (later && *refused >= 500 && *refused <= 599) {
      result.error = text;
    } else {
      result.final = Failure{text};
    }
    return result;
  }
  if (outcome.error.empty()) {
    result.complete = true;
    return result;
  }
  if (outcome.broken || (later && outcome.unreachable)) {
    result.error = outcome.error;
  } else {
    result.final = Failure{outcome.error};
  }
  return result;
}

// Waits `duration`, looking at the cancel flag every CANCEL_POLL; false when
// it was set.
bool wait_unless_cancelled(const CancelFlag& cancel, std::chrono::milliseconds duration) {
  const auto until = Clock::now() + duration;
  while (!cancel.is_set()) {
    const auto now = Clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(CANCEL_POLL, until - now));
  }
  return false;
}

// Runs attempts until the body is complete; gives the number of bytes taken
// in, or why the download ends.
Expected<std::uint64_t, DownloadStop> receive_body(const ServerClient& server, Transfer& t,
                                                   const DownloadLog& log,
                                                   const ResumePolicy& resume) {
  std::string last_error;
  auto wait = resume.first_wait;
  for (int attempt = 1; attempt <= resume.attempts; ++attempt) {
    if (attempt > 1) {
      if (!wait_unless_cancelled(t.cancel, wait)) return DownloadStop(Cancelled{});
      wait *= 2;
      if (log) {
        log("download resumed at " + std::to_string(t.received) + " bytes (attempt " +
            std::to_string(attempt) + " of " + std::to_string(resume.attempts) + ")");
      }
    }
    Attempt result = attempt_once(server, t, attempt > 1);
    if (result.final) return std::move(*result.final);
    if (result.complete) return t.received;
    last_error = std::move(result.error);
  }
  return DownloadStop(Failure{last_error});
}

}  // namespace

DownloadResult download_package(const ServerClient& server, const Package& package,
                                const std::filesystem::path& target, const CancelFlag& cancel,
                                InstallProgress& progress, const DownloadLog& log,
                                const ResumePolicy& resume, std::optional<FileIdentity>* written) {
  DownloadPipeline file(target);  // hashes and writes on threads of its own
  Transfer transfer{.package = package,
                    .cancel = cancel,
                    .progress = progress,
                    .file = file,
                    .url = package.download_url};
  const auto received = receive_body(server, transfer, log, resume);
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
