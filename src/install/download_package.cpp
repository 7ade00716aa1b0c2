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

#include "core/constant_time.hpp"
#include "core/hex.hpp"
#include "install/full_sync.hpp"
#include "install/progress_event.hpp"
#include "signature/sha256.hpp"

namespace marovane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(150);

std::string system_error_text(int code) { return std::system_category().message(code); }

// The open target file with a write buffer of DOWNLOAD_BUFFER_BYTES, so that
// the small pieces the transport hands over become few large writes.
class TargetFile {
 public:
  explicit TargetFile(std::filesystem::path path) : path_(std::move(path)) {
    buffer_.reserve(DOWNLOAD_BUFFER_BYTES);
  }
  ~TargetFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  bool is_open() const { return fd_ >= 0; }

  Status open() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return Failure{system_error_text(errno)};
    identity_ = identity_of(fd_);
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
    const char* data = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
      const ssize_t written = ::write(fd_, data, left);
      if (written < 0) {
        if (errno == EINTR) continue;
        return Failure{system_error_text(errno)};
      }
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    buffer_.clear();
    return Ok{};
  }

  Status sync() { return full_sync(fd_); }

  const std::optional<FileIdentity>& identity() const { return identity_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::optional<FileIdentity> identity_;
  std::vector<char> buffer_;
};

}  // namespace

Status download_package(const ServerClient& server, const Package& package,
                        const std::filesystem::path& target, const CancelFlag& cancel,
                        const LoopProxy& proxy, std::optional<FileIdentity>* written) {
  const std::uint64_t size = package.size_bytes;
  auto last_progress = Clock::now() - std::chrono::seconds(1);
  std::uint64_t received = 0;
  Sha256 digest;
  TargetFile file(target);
  // The reason the transfer was stopped from this side, if it was.
  std::optional<std::string> stopped_for;

  const auto take_piece = [&](std::string_view piece) -> bool {
    if (cancel.is_set()) {
      stopped_for = "cancelled";
      return false;
    }
    if (!file.is_open()) {
      if (Status opened = file.open(); !opened) {
        stopped_for = opened.error();
        return false;
      }
    }
    received += piece.size();
    if (received > size) {
      stopped_for = "the package is larger than announced";
      return false;
    }
    digest.update(piece);
    if (Status appended = file.append(piece); !appended) {
      stopped_for = appended.error();
      return false;
    }
    const auto now = Clock::now();
    if (now - last_progress >= PROGRESS_INTERVAL || received == size) {
      send_page_event(proxy, download_progress_event(received, size));
      last_progress = now;
    }
    return true;
  };

  // Also while no byte arrives, so that Cancel works during a stall.
  const auto keep_going = [&]() -> bool {
    if (!cancel.is_set()) return true;
    stopped_for = "cancelled";
    return false;
  };
  const Result<std::uint16_t> status =
      server.download(package.download_url, take_piece, keep_going);
  if (stopped_for) {
    return Failure{*stopped_for};
  }
  if (!status) {
    return Failure{status.error()};
  }
  if (*status != 200) {
    return Failure{"HTTP " + std::to_string(*status)};
  }
  if (!file.is_open()) {
    // An empty body: the loop would still have looked at the flag once.
    if (cancel.is_set()) return Failure{"cancelled"};
    if (Status opened = file.open(); !opened) return opened;
  }
  if (Status written = file.flush(); !written) return written;
  if (Status synced = file.sync(); !synced) return synced;
  if (received != size) {
    return Failure{"the package is shorter than announced"};
  }
  std::string announced = package.sha256;
  for (char& c : announced) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!constant_time_eq(hex_lower(digest.finish()), announced)) {
    return Failure{"SHA-256 mismatch"};
  }
  if (written != nullptr) *written = file.identity();
  return Ok{};
}

}  // namespace marovane
