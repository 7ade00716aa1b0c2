// A TCP relay on 127.0.0.1 in front of another local port that can drop one
// connection mid-answer, as a Wi-Fi link that goes away would: the bytes
// pass through untouched (TLS stays end to end), and once armed, the first
// connection through which more than the given number of bytes have come
// back from the server is closed on both sides.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/result.hpp"

namespace marovane::bench {

class DroppingRelay {
 public:
  static Result<std::unique_ptr<DroppingRelay>> start(int upstream_port);
  // Stops accepting and ends every relayed connection.
  ~DroppingRelay();
  DroppingRelay(const DroppingRelay&) = delete;
  DroppingRelay& operator=(const DroppingRelay&) = delete;

  int port() const { return port_; }
  // The next connection to pass more than `bytes` from the server is
  // dropped; after that none, until armed again. 0 disarms.
  void drop_once_after(std::uint64_t bytes) { drop_after_.store(bytes); }
  // Connections dropped so far.
  int dropped() const { return dropped_.load(); }
  // Bytes that came back from the server so far, over every connection.
  std::uint64_t bytes_from_server() const { return bytes_from_server_.load(); }

 private:
  DroppingRelay() = default;
  void accept_loop();
  void relay(int client);

  int listener_ = -1;
  int port_ = 0;
  int upstream_port_ = 0;
  // Read by every relaying thread; written by the bench's thread, and
  // cleared by the relaying thread that drops (compare-exchange, so one only).
  std::atomic<std::uint64_t> drop_after_{0};
  std::atomic<int> dropped_{0};
  std::atomic<std::uint64_t> bytes_from_server_{0};  // added to by every relaying thread
  std::atomic<bool> stopping_{false};                // set by the destructor, read by every thread
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> relays_;  // guarded by mutex_; joined by the destructor
};

}  // namespace marovane::bench
