// The development release server as a test fixture: started as its own
// process on ports the system chooses, driven through its plain-HTTP control
// listener, stopped when the object goes away.
//
//   auto server = ReleaseServer::start({.packages = folder});
//   ASSERT_TRUE(server) << server.error();
//   ASSERT_TRUE((*server)->set_faults({{"preflight", {{"status", 503}}}}));
//
// Owned and used by one test thread at a time (typically held in a static of
// SetUpTestSuite for a whole suite).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "core/json_text.hpp"
#include "core/result.hpp"

namespace marovane::e2e {

struct ReleaseServerOptions {
  std::filesystem::path packages{};       // --packages; empty: no packages
  Json faults = Json::object();           // --faults at start
  std::vector<std::string> extra_args{};  // further command-line options
  std::filesystem::path executable{};     // empty: <build>/marovane-release-server
};

class ReleaseServer {
 public:
  static Result<std::unique_ptr<ReleaseServer>> start(ReleaseServerOptions options = {});
  // Stops the server (SIGTERM, then SIGKILL after five seconds).
  ~ReleaseServer();

  int port() const { return port_; }
  int control_port() const { return control_port_; }
  // "https://127.0.0.1:{port}"
  std::string base_url() const;

  // Replaces the whole fault set ({} clears it). Fails with the server's reason
  // for a fault set it refuses.
  Status set_faults(const Json& faults);
  // Clears the faults and the request log.
  Status reset();
  // Every request the HTTPS side has seen since the start or the last reset,
  // oldest first: objects with "method", "path", "target", "headers" (names in
  // lower case) and "body" (text).
  Result<Json> requests() const;
  // Package body bytes the server has sent since the start or the last reset.
  Result<std::uint64_t> download_bytes_sent() const;
  // Just the requests whose path is `path`.
  Result<Json> requests_to(const std::string& path) const;

  // One shell command that starts an equal server on the same ports with the
  // faults now in force.
  std::string command_line() const;
  // What the server wrote on standard error (one line per request).
  std::string log() const;

 private:
  ReleaseServer() = default;
  Result<std::string> control(const std::string& method, const std::string& path,
                              const std::string& body) const;

  ReleaseServerOptions options_;
  std::filesystem::path scratch_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
  int control_port_ = 0;
  Json faults_ = Json::object();  // what set_faults last set, for command_line
};

}  // namespace marovane::e2e
