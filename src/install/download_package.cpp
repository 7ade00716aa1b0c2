#include "install/download_package.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/ascii.hpp"
#include "core/constant_time.hpp"
#include "core/hex.hpp"
#include "install/full_sync.hpp"
#include "signature/sha256.hpp"
#include "system/error_text.hpp"
#include "system/unique_fd.hpp"

namespace marovane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(150);

DownloadResult stop(DownloadStop why) { return DownloadResult(std::move(why)); }

// The open target file with a write buffer of DOWNLOAD_BUFFER_BYTES, so that
// the small pieces the transport hands over become few large writes.
class TargetFile {
 public:
  explicit TargetFile(std::filesystem::path path) : path_(std::move(path)) {
    buffer_.reserve(DOWNLOAD_BUFFER_BYTES);
  }
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  bool is_open() const { return fd_.is_open(); }

  Status open() {
    fd_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd_.is_open()) return Failure{system_error_text(errno)};
    identity_ = identity_of(fd_.get());
    return Ok{};
  }

  Status append(std::string_view piece) {
    while (!piece.empty()) {
      const std::size_t room = DOWNLOAD_BUFFER_BYTES - buffer_.size();
      const std::size_t taken = std::min(room, piece.size());
      buffer_.insert(buffer_.end(), piece.data(), piece.data() + taken);
      piece.remove_prefix(taken);
      if (buffer_.size() == DOWNLOAD_BUFFER_BYTES) {
        if (Status written = flush(); !written) return written;
      }
    }
    return Ok{};
  }

  // Writes what the buffer holds, retrying partial and interrupted writes.
  Status flush() {
    if (Status written = write_all(fd_.get(), {buffer_.data(), buffer_.size()}); !written) {
      return written;
    }
    buffer_.clear();
    return Ok{};
  }

  Status sync() { return full_sync(fd_.get()); }

  const std::optional<FileIdentity>& identity() const { return identity_; }

 private:
  std::filesystem::path path_;
  UniqueFd fd_;
  std::optional<FileIdentity> identity_;
  std::vector<char> buffer_;
};

}  // namespace

DownloadResult download_package(const ServerClient& server, const Package& package,
                                const std::filesystem::path& target, const CancelFlag& cancel,
                                InstallProgress& progress, std::optional<FileIdentity>* written) {
  const std::uint64_t size = package.size_bytes;
  auto last_progress = Clock::now() - std::chrono::seconds(1);
  std::uint64_t received = 0;
  Sha256 digest;
  TargetFile file(target);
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
    digest.update(piece);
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
  if (stopped_for) {
    return DownloadResult(std::move(*stopped_for));
  }
  if (!status) {
    return stop(Failure{status.error()});
  }
  if (*status != 200) {
    return stop(Failure{"HTTP " + std::to_string(*status)});
  }
  if (!file.is_open()) {
    // An empty body: the loop would still have looked at the flag once.
    if (cancel.is_set()) return stop(Cancelled{});
    if (Status opened = file.open(); !opened) return stop(Failure{opened.error()});
  }
  if (Status written = file.flush(); !written) return stop(Failure{written.error()});
  if (Status synced = file.sync(); !synced) return stop(Failure{synced.error()});
  if (received != size) {
    return stop(Failure{"the package is shorter than announced"});
  }
  if (!constant_time_eq(hex_lower(digest.finish()), ascii_lowercase(package.sha256))) {
    return stop(Failure{"SHA-256 mismatch"});
  }
  if (written != nullptr) *written = file.identity();
  return Ok{};
}

}  // namespace marovane
