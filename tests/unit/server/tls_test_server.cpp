/*
 * Accepts loopback connections and gives each its own thread, which either speaks TLS and hands
 * complete requests to the test's handler, or answers an HTTP CONNECT and relays bytes. In both
 * classes the acceptor records descriptor and worker under mutex_, and the destructor shuts the
 * descriptors down to end blocking reads. Destruction keeps a fixed order: set stopping_, shut the
 * listening socket, join the acceptor, shut the connections, join the workers, close the listening
 * socket.
 */
#include "tls_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace marovane::testing {
namespace {

int listen_on_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // the system chooses
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  // Port 0 made bind pick a free port, so the real number has to be read back; it arrives in
  // network byte order.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Returns 0 when the header is absent. The searched text starts with a line break, so only a name
// at the start of a line matches, and `at + 17` skips those 17 characters; strtoul then passes
// over spaces and stops after the digits.
std::size_t content_length(const std::string& head) {
  std::string lower;
  for (char c : head)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  const auto at = lower.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

// Each extra header must bring its own line break, because the blank line that ends the head
// follows them directly. The body "hi" gives content-length: 2.
std::string http_response(int status, std::string_view body, std::string_view extra_headers) {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\ncontent-length: " + std::to_string(body.size()) + "\r\n" +
         std::string(extra_headers) + "\r\n" + std::string(body);
}

TlsTestServer::TlsTestServer(TlsServerOptions options, Handler handler)
    : options_(std::move(options)), handler_(std::move(handler)) {
  // A client that hangs up mid-answer must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (options_.tls11_only) {
    // OpenSSL 3 refuses TLS 1.1 at its higher security levels, so the level drops to 0 before both
    // version limits pin the protocol.
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_min_proto_version(ctx, TLS1_1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
  }
  if (SSL_CTX_use_certificate_chain_file(ctx, options_.cert_pem.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, options_.key_pem.c_str(), SSL_FILETYPE_PEM) != 1) {
    // The destructor does not run when a constructor throws, so ctx is freed here.
    SSL_CTX_free(ctx);
    throw std::runtime_error("cannot load " + options_.cert_pem);
  }
  ctx_ = ctx;
  listen_fd_ = listen_on_loopback(port_);
  acceptor_ = std::thread([this] { accept_loop(); });
}

TlsTestServer::~TlsTestServer() {
  // Set before the shutdown, so that the accept4 it wakes finds the flag and the loop returns
  // instead of trying again.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    // The shutdowns wake workers blocked in a read. The threads are moved out so that they are
    // joined without mutex_, which a worker takes to remove its descriptor; joining under the lock
    // would deadlock.
    std::lock_guard lock(mutex_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
  ::close(listen_fd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void TlsTestServer::sleep_for(std::chrono::milliseconds duration) const {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (!stopping_ && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void TlsTestServer::accept_loop() {
  while (!stopping_) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    // Counted before any handshake, so silent and failed TLS connections count too.
    ++connections_;
    std::lock_guard lock(mutex_);
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void TlsTestServer::serve(int fd) {
  if (options_.silent) {
    char byte;
    while (!stopping_ && ::recv(fd, &byte, 1, 0) > 0) {
    }
    return;
  }
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    const Write write = [ssl](std::string_view bytes) {
      while (!bytes.empty()) {
        const int n = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
      }
      return true;
    };
    // Kept across requests: bytes read past the end of one request stay here as the start of the
    // next.
    std::string buffer;
    bool keep = true;
    while (keep && !stopping_) {
      std::size_t head_end;
      char chunk[4096];
      while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
        const int n = SSL_read(ssl, chunk, sizeof chunk);
        if (n <= 0) {
          keep = false;
          break;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      if (!keep) break;
      // With 34 characters before the blank line and content-length 5, the request is 34 + 4 + 5 =
      // 43 bytes long.
      const std::size_t total = head_end + 4 + content_length(buffer.substr(0, head_end + 2));
      while (buffer.size() < total) {
        const int n = SSL_read(ssl, chunk, sizeof chunk);
        if (n <= 0) {
          keep = false;
          break;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      if (!keep) break;
      const std::string request = buffer.substr(0, total);
      buffer.erase(0, total);
      ++requests_;
      keep = handler_(request, write);
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  // SSL_free leaves the descriptor open. It is erased and closed under one lock, so the destructor
  // cannot shut down a number already reused by another connection.
  std::lock_guard lock(mutex_);
  std::erase(open_fds_, fd);
  ::close(fd);
}

ConnectProxy::ConnectProxy(int refuse_with) : refuse_with_(refuse_with) {
  listen_fd_ = listen_on_loopback(port_);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ConnectProxy::~ConnectProxy() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
  ::close(listen_fd_);
}

std::vector<std::string> ConnectProxy::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void ConnectProxy::accept_loop() {
  while (!stopping_) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard lock(mutex_);
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { relay(fd); });
  }
}

void ConnectProxy::relay(int client) {
  std::string head;
  char byte;
  // Read one byte at a time, so that nothing after the blank line is taken from the stream before
  // the relaying starts.
  while (head.find("\r\n\r\n") == std::string::npos && ::recv(client, &byte, 1, 0) == 1) {
    head.push_back(byte);
  }
  int upstream = -1;
  if (refuse_with_ != 0) {
    const std::string refusal =
        "HTTP/1.1 " + std::to_string(refuse_with_) +
        " Refused\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\ncontent-length: 0\r\n\r\n";
    ::send(client, refusal.data(), refusal.size(), MSG_NOSIGNAL);
  } else if (head.rfind("CONNECT ", 0) == 0) {
    const std::string target = head.substr(8, head.find(' ', 8) - 8);
    {
      std::lock_guard lock(mutex_);
      targets_.push_back(target);
    }
    const auto colon = target.rfind(':');
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::atoi(target.c_str() + colon + 1)));
    // Only a dotted IPv4 address parses; a host name leaves upstream at -1 and gets the 502.
    if (::inet_pton(AF_INET, target.substr(0, colon).c_str(), &address.sin_addr) == 1) {
      upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(upstream);
        upstream = -1;
      }
    }
  }
  if (refuse_with_ == 0) {
    const std::string answer = upstream >= 0
                                   ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                   : "HTTP/1.1 502 Bad Gateway\r\ncontent-length: 0\r\n\r\n";
    ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
  }
  if (upstream >= 0) {
    {
      std::lock_guard lock(mutex_);
      open_fds_.push_back(upstream);
    }
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    char buffer[16384];
    bool open = true;
    while (open && !stopping_) {
      // The 200 ms limit lets the loop look at stopping_ even when both sides are quiet.
      if (::poll(fds, 2, 200) < 0) break;
      for (int i = 0; i < 2 && open; ++i) {
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
          const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
          // End of data, an error or a short send on either side ends both directions.
          open = n > 0 && ::send(fds[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
        }
      }
    }
    // This lock's scope ends with the block, before mutex_ is taken again for the client.
    std::lock_guard lock(mutex_);
    std::erase(open_fds_, upstream);
    ::close(upstream);
  }
  std::lock_guard lock(mutex_);
  std::erase(open_fds_, client);
  ::close(client);
}

}  // namespace marovane::testing
