// A real TLS server on 127.0.0.1 for the client's tests, with every answer
// written by the test as raw bytes, and a small CONNECT proxy. Each runs its
// own threads and stops them when destroyed.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace marovane::testing {

// Writes raw bytes to the client; false once the connection is gone.
using Write = std::function<bool(std::string_view bytes)>;
// Answers one request (head and body as received); returns whether to keep
// the connection open for another request.
using Handler = std::function<bool(const std::string& request, const Write& write)>;

struct TlsServerOptions {
  std::string cert_pem;  // certificate chain file
  std::string key_pem;   // its private key
  bool tls11_only = false;
  // Accept TCP connections but never speak TLS.
  bool silent = false;
};

class TlsTestServer {
 public:
  TlsTestServer(TlsServerOptions options, Handler handler);
  ~TlsTestServer();

  int port() const { return port_; }
  int connections() const { return connections_.load(); }
  int requests() const { return requests_.load(); }
  // Sleeps up to `duration`, less when the server stops.
  void sleep_for(std::chrono::milliseconds duration) const;

 private:
  void accept_loop();
  void serve(int fd);

  TlsServerOptions options_;
  Handler handler_;
  void* ctx_ = nullptr;  // SSL_CTX, owned
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::vector<int> open_fds_;         // guarded by mutex_
  std::vector<std::thread> workers_;  // guarded by mutex_
  std::thread acceptor_;
};

// An HTTP CONNECT proxy on 127.0.0.1 that relays bytes both ways.
class ConnectProxy {
 public:
  // With refuse_with (407 or 401), every CONNECT gets that status, as from a
  // proxy that does not take the credentials it is given.
  explicit ConnectProxy(int refuse_with = 0);
  ~ConnectProxy();
  int port() const { return port_; }
  // The CONNECT targets asked for, in order.
  std::vector<std::string> targets() const;

 private:
  void accept_loop();
  void relay(int client);

  int refuse_with_ = 0;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;  // guarded by mutex_
  std::vector<int> open_fds_;         // guarded by mutex_
  std::vector<std::thread> workers_;  // guarded by mutex_
  std::thread acceptor_;
};

// "HTTP/1.1 {status} X\r\ncontent-length: …\r\n{extra}\r\n{body}"
std::string http_response(int status, std::string_view body, std::string_view extra_headers = "");

}  // namespace marovane::testing
