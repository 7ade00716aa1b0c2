// The package's bytes from the network to the file: the receiving thread only
// copies each piece into a buffer; one thread hashes the full buffers while
// another writes them (and starts the kernel's write-back as the file grows).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/result.hpp"
#include "install/buffer_pool.hpp"
#include "server/server_client.hpp"
#include "signature/sha256.hpp"
#include "system/files.hpp"

namespace marovane {

// Buffers of DOWNLOAD_BUFFER_BYTES in the pipeline: its memory stays at
// PIPELINE_BUFFERS × DOWNLOAD_BUFFER_BYTES.
inline constexpr std::size_t PIPELINE_BUFFERS = 16;

// Owned by the install worker, which calls every method; the hashing and
// writing threads are its own, started by open() and joined by finish() or
// the destructor.
class DownloadPipeline {
 public:
  explicit DownloadPipeline(std::filesystem::path path);
  // Stops the threads (what is queued is dropped) and closes the file.
  ~DownloadPipeline();
  DownloadPipeline(const DownloadPipeline&) = delete;
  DownloadPipeline& operator=(const DownloadPipeline&) = delete;

  bool is_open() const { return fd_.is_open(); }

  // Creates the file (mode 0600; a file or link already at the name fails)
  // and starts the threads. Fails with the file system's description.
  Status open();

  // Copies the piece into buffers, handing each full one to both threads;
  // waits for a free buffer when all are in use. Fails with the description
  // of a write error that happened to an earlier buffer.
  Status append(std::string_view piece);

  // Forgets everything appended so far, as for a download that starts again
  // from its first byte: drops the partly filled buffer, waits until the
  // threads have done with the full ones, then empties the file and starts a
  // new digest. Fails with the description of a write error (of an earlier
  // buffer, or of emptying the file).
  Status restart();

  // Hands over the last, partly filled buffer and waits until every byte is
  // hashed and written. Gives the digest of everything appended, or the
  // description of the first write error.
  Result<Sha256Digest> finish();

  // The full flush of the written file to storage.
  Status sync();

  // The created file's identity, from open().
  const std::optional<FileIdentity>& identity() const { return identity_; }

 private:
  struct Filled {
    std::size_t buffer;
    std::size_t bytes;
  };

  // Under mutex_: waits for the next buffer in `queue`; none once the pipeline
  // is abandoned, or closing with `queue` empty.
  std::optional<Filled> next_filled(std::deque<Filled>& queue, std::unique_lock<std::mutex>& lock);
  void hash_loop();
  void write_loop();
  void hand_over();                 // under mutex_: the filling buffer to both threads
  void release(std::size_t index);  // under mutex_
  Status write_buffer(const char* data, std::size_t size);
  void stop();

  std::filesystem::path path_;
  UniqueFd fd_;  // set by the install worker before the threads start; written by the writer
  std::optional<FileIdentity> identity_;  // install worker only

  // Install worker only.
  std::optional<std::size_t> filling_;
  std::size_t filled_ = 0;

  // Writer thread only (and the worker once it has been joined, or in
  // restart() under mutex_ while no buffer is queued or held).
  std::uint64_t written_ = 0;
  std::uint64_t write_back_from_ = 0;

  // Hashing thread only (and the worker as for the writer's values above).
  Sha256 digest_;

  // Guarded by mutex_: the pool's free list, both queues, the count of stages
  // still holding each buffer, the error and the end flags. Every thread.
  std::mutex mutex_;
  std::condition_variable changed_;
  BufferPool pool_;
  std::deque<Filled> to_hash_;
  std::deque<Filled> to_write_;
  std::vector<int> holders_;
  std::optional<std::string> write_error_;
  bool closing_ = false;    // no more buffers come: finish the queues, then end
  bool abandoned_ = false;  // end now, dropping what is queued

  std::thread hasher_;
  std::thread writer_;
};

}  // namespace marovane
