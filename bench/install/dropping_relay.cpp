/*
 * Listens on a loopback port chosen by the system and copies bytes both ways between each accepted
 * client and its own connection to the upstream port. One acceptor thread starts a thread per
 * connection, and the byte counters and the armed limit are atomics shared between them. Waits for
 * connections and data are cut into short polls, so that the loops notice the stop flag the
 * destructor raises before it joins the threads.
 */
#include "dropping_relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "loopback.hpp"

namespace marovane::bench {
namespace {

// How often a waiting thread looks at the stop flag.
constexpr int POLL_MS = 100;
constexpr std::size_t RELAY_BUFFER = 256 * 1024;

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
    // turns a peer that has gone into an error return; a SIGPIPE would end the whole bench.
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace

Result<std::unique_ptr<DroppingRelay>> DroppingRelay::start(int upstream_port) {
  std::unique_ptr<DroppingRelay> relay(new DroppingRelay());
  relay->upstream_port_ = upstream_port;
  relay->listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (relay->listener_ < 0 ||
      ::bind(relay->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(relay->listener_, 16) != 0 ||
      ::getsockname(relay->listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return Failure{"the relay could not listen on 127.0.0.1"};
  }
  relay->port_ = ntohs(address.sin_port);
  // Started last, once the listener and ports are set. The raw pointer stays valid when the
  // unique_ptr moves to the caller, because the object itself does not move.
  relay->acceptor_ = std::thread([raw = relay.get()] { raw->accept_loop(); });
  return relay;
}

DroppingRelay::~DroppingRelay() {
  stopping_.store(true);
  // The acceptor goes first: after this join nothing can add to relays_, so the swap below takes
  // every thread.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> relays;
  {
    std::lock_guard lock(mutex_);
    relays.swap(relays_);
  }
  for (std::thread& thread : relays) thread.join();
  if (listener_ >= 0) ::close(listener_);
}

void DroppingRelay::accept_loop() {
  while (!stopping_.load()) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, POLL_MS) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    relays_.emplace_back([this, client] { relay(client); });
  }
}

void DroppingRelay::relay(int client) {
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(upstream_port_);
  if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (server >= 0) ::close(server);
    ::close(client);
    return;
  }
  std::vector<char> buffer(RELAY_BUFFER);
  std::uint64_t from_server = 0;
  bool open = true;
  while (open && !stopping_.load()) {
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(ends, 2, POLL_MS) <= 0) continue;
    for (int i = 0; i < 2 && open; ++i) {
      // A hang-up or error is read as well, so that recv reports it and the loop ends.
      if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const int from = ends[i].fd, to = i == 0 ? server : client;
      const ssize_t got = ::recv(from, buffer.data(), buffer.size(), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || !send_all(to, buffer.data(), static_cast<std::size_t>(got))) {
        open = false;
        break;
      }
      if (from == server) {
        from_server += static_cast<std::uint64_t>(got);
        bytes_from_server_.fetch_add(static_cast<std::uint64_t>(got));
        // The chunk has already been forwarded and the count runs from the start of this
        // connection. With a limit of 1000 and two chunks of 600, the first passes (600) and the
        // second drops the connection at 1200. If another thread changes the limit in between, the
        // exchange fails and this connection carries on.
        std::uint64_t limit = drop_after_.load();
        if (limit > 0 && from_server > limit && drop_after_.compare_exchange_strong(limit, 0)) {
          dropped_.fetch_add(1);
          open = false;
        }
      }
    }
  }
  ::close(server);
  ::close(client);
}

}  // namespace marovane::bench
