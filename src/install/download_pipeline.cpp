/*
 * Streams bytes into a new file while hashing them: the caller fills buffers, one thread hashes
 * them and another writes them. Each full buffer is queued to both threads and returns to the pool
 * once both have let go of it, so a slow disk or hash holds the caller back. One mutex and one
 * condition variable guard the queues, the pool and the first write error. Call open() before
 * append(), then finish(), which joins both threads, and sync() last.
 */
#include "install/download_pipeline.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "system/error_text.hpp"
#include "system/files.hpp"

namespace marovane {
namespace {

// Write-back is started for each step of this many bytes as it is written,
// and the step this far behind is waited for, so the file's dirty pages stay
// within about WRITE_BACK_BEHIND + WRITE_BACK_STEP.
constexpr std::uint64_t WRITE_BACK_STEP = 8 * 1024 * 1024;
constexpr std::uint64_t WRITE_BACK_BEHIND = 8 * WRITE_BACK_STEP;

}  // namespace

DownloadPipeline::DownloadPipeline(std::filesystem::path path)
    : path_(std::move(path)),
      pool_(PIPELINE_BUFFERS, DOWNLOAD_BUFFER_BYTES),
      holders_(PIPELINE_BUFFERS, 0) {}

DownloadPipeline::~DownloadPipeline() {
  {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  stop();
}

// Call this without the mutex held, since both threads need it to end. joinable() lets the
// destructor come here again after finish(), or without open().
void DownloadPipeline::stop() {
  changed_.notify_all();
  if (hasher_.joinable()) hasher_.join();
  if (writer_.joinable()) writer_.join();
}

Status DownloadPipeline::open() {
  fd_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd_.is_open()) return Failure{system_error_text(errno)};
  identity_ = identity_of(fd_.get());
  hasher_ = std::thread([this] { hash_loop(); });
  writer_ = std::thread([this] { write_loop(); });
  return Ok{};
}

Status DownloadPipeline::append(std::string_view piece) {
  while (!piece.empty()) {
    if (!filling_) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !pool_.empty() || write_error_; });
      if (write_error_) return Failure{*write_error_};
      filling_ = pool_.take();
      filled_ = 0;
    }
    const std::size_t taken = std::min(pool_.buffer_bytes() - filled_, piece.size());
    // Copied without the lock: a taken buffer belongs to the caller alone until hand_over() queues
    // it.
    std::memcpy(pool_.data(*filling_) + filled_, piece.data(), taken);
    filled_ += taken;
    piece.remove_prefix(taken);
    if (filled_ == pool_.buffer_bytes()) {
      const std::lock_guard lock(mutex_);
      if (write_error_) return Failure{*write_error_};
      hand_over();
    }
  }
  return Ok{};
}

Status DownloadPipeline::restart() {
  std::unique_lock lock(mutex_);
  // The half-filled buffer goes back first, or the free count below could never reach
  // PIPELINE_BUFFERS and the wait would not end.
  if (filling_) {
    pool_.give_back(*filling_);
    filling_.reset();
    filled_ = 0;
  }
  // Both threads wait for the next buffer once the queues are empty and every
  // buffer is back; only then are their values the worker's to reset.
  changed_.wait(lock, [&] {
    return (to_hash_.empty() && to_write_.empty() && pool_.free_count() == PIPELINE_BUFFERS) ||
           write_error_;
  });
  if (write_error_) return Failure{*write_error_};
  if (fd_.is_open()) {
    // Truncating leaves the file offset where it was, so without the seek the next write would
    // leave a gap of zeros.
    if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0) {
      return Failure{system_error_text(errno)};
    }
  }
  written_ = 0;
  write_back_from_ = 0;
  digest_ = Sha256();
  return Ok{};
}

Result<Sha256Digest> DownloadPipeline::finish() {
  {
    const std::lock_guard lock(mutex_);
    if (filling_ && filled_ > 0) hand_over();
    closing_ = true;
  }
  stop();
  if (write_error_) return Failure{*write_error_};
  return digest_.finish();
}

Status DownloadPipeline::sync() { return full_sync(fd_.get()); }

// Needs mutex_ held and filling_ set. The count of 2 stands for the hasher and the writer; each
// drops one through release().
void DownloadPipeline::hand_over() {
  holders_[*filling_] = 2;
  to_hash_.push_back(Filled{*filling_, filled_});
  to_write_.push_back(Filled{*filling_, filled_});
  filling_.reset();
  changed_.notify_all();
}

void DownloadPipeline::release(std::size_t index) {
  if (--holders_[index] == 0) {
    pool_.give_back(index);
    changed_.notify_all();
  }
}

std::optional<DownloadPipeline::Filled> DownloadPipeline::next_filled(
    std::deque<Filled>& queue, std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [&] { return !queue.empty() || closing_ || abandoned_; });
  // closing_ alone ends a loop only after its queue is empty; abandoned_ ends it at once and drops
  // what is still queued.
  if (abandoned_ || queue.empty()) return std::nullopt;
  const Filled next = queue.front();
  queue.pop_front();
  return next;
}

void DownloadPipeline::hash_loop() {
  std::unique_lock lock(mutex_);
  while (const auto next = next_filled(to_hash_, lock)) {
    const auto [index, size] = *next;
    lock.unlock();
    digest_.update(std::string_view(pool_.data(index), size));
    lock.lock();
    release(index);
  }
}

void DownloadPipeline::write_loop() {
  std::unique_lock lock(mutex_);
  while (const auto next = next_filled(to_write_, lock)) {
    const auto [index, size] = *next;
    const bool failed_before = write_error_.has_value();
    lock.unlock();
    // After a failure the rest is only handed back.
    const Status written = failed_before ? Status(Ok{}) : write_buffer(pool_.data(index), size);
    lock.lock();
    if (!written && !write_error_) write_error_ = written.error();
    release(index);
    // release() is silent while the hasher still holds the buffer, but a waiting append() or
    // restart() must learn of the error.
    if (write_error_) changed_.notify_all();
  }
}

Status DownloadPipeline::write_buffer(const char* data, std::size_t size) {
  if (Status written = write_all(fd_.get(), {data, size}); !written) return written;
  written_ += size;
  // With 20 MiB written and the mark at 0, two steps are started and the mark stops at 16 MiB; the
  // last 4 MiB wait for more data.
  while (written_ - write_back_from_ >= WRITE_BACK_STEP) {
    start_write_back(fd_.get(), write_back_from_, WRITE_BACK_STEP, WRITE_BACK_BEHIND);
    write_back_from_ += WRITE_BACK_STEP;
  }
  return Ok{};
}

}  // namespace marovane
