// nginx on 127.0.0.1 in front of the development release server: it serves
// the package files itself over TLS (with the development server certificate,
// so the installer's pins hold) and passes every other request on to the
// release server, so that the download's source is not what limits it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "child_process.hpp"
#include "core/result.hpp"

namespace marovane::bench {

class NginxFront {
 public:
  // Starts nginx in the folder (its configuration, logs and temporary files
  // go there) and waits until it listens. packages: the folder the release
  // server serves; upstream_port: the release server's HTTPS port.
  static Result<std::unique_ptr<NginxFront>> start(const std::filesystem::path& folder,
                                                   const std::filesystem::path& packages,
                                                   int upstream_port);
  // Stops nginx (and its worker).
  ~NginxFront();

  // "https://127.0.0.1:{port}"
  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  NginxFront() = default;
  std::unique_ptr<e2e::ChildProcess> process_;
  int port_ = 0;
};

}  // namespace marovane::bench
