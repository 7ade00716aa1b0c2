/*
 * Writes an nginx configuration into the given folder, runs nginx on it as a child process and
 * returns once its port accepts connections. Download paths are answered from the package folder
 * on disk, and other requests are proxied to the upstream port over HTTPS. The object owns the
 * child, so destroying it, also on a failed start, stops nginx.
 */
#include "nginx_front.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "e2e_paths.hpp"
#include "loopback.hpp"

namespace marovane::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* NGINX = "/usr/sbin/nginx";

// A port the system has just handed out and taken back.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  int port = 0;
  // Binding to port 0 makes the system choose, and getsockname tells which port it chose. The
  // result stays 0 if either call fails.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

bool listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

Result<std::unique_ptr<NginxFront>> NginxFront::start(const fs::path& folder,
                                                      const fs::path& packages, int upstream_port) {
  if (!fs::exists(NGINX)) {
    return Failure{"nginx is not installed (scripts/setup installs it)"};
  }
  // Creates the folder itself too, which the configuration file below needs. nginx makes the last
  // level of its temporary paths, but not their parent.
  fs::create_directories(folder / "tmp");
  std::unique_ptr<NginxFront> front(new NginxFront());
  front->port_ = free_port();
  const fs::path keys = e2e::dev_keys_dir();
  const std::string tmp = (folder / "tmp").string();
  {
    // The inner scope closes the stream, so the whole configuration is on disk before nginx reads
    // it.
    std::ofstream conf(folder / "nginx.conf");
    // "daemon off" keeps nginx as the direct child, so that waiting on the process and signalling
    // it reach the master. The alias maps /api/v1/installer/download/a.dmg to a.dmg in the package
    // folder. $http_host hands on the client's Host header with its port, where the proxy's
    // default would name the upstream.
    conf << "daemon off;\n"
            "user root;\n"
            "worker_processes 1;\n"
            "pid "
         << (folder / "nginx.pid").string() << ";\nerror_log " << (folder / "error.log").string()
         << ";\n"
            "events { worker_connections 64; }\n"
            "http {\n"
            "  access_log off;\n"
            "  sendfile on;\n"
            "  default_type application/octet-stream;\n"
            "  client_body_temp_path "
         << tmp << "/body;\n  proxy_temp_path " << tmp << "/proxy;\n  fastcgi_temp_path " << tmp
         << "/fastcgi;\n  uwsgi_temp_path " << tmp << "/uwsgi;\n  scgi_temp_path " << tmp
         << "/scgi;\n"
            "  server {\n"
            "    listen 127.0.0.1:"
         << front->port_ << " ssl;\n    ssl_certificate " << (keys / "server.pem").string()
         << ";\n    ssl_certificate_key " << (keys / "server-key.pem").string()
         << ";\n"
            "    location /api/v1/installer/download/ { alias "
         << packages.string()
         << "/; }\n"
            "    location / {\n"
            "      proxy_pass https://127.0.0.1:"
         << upstream_port
         << ";\n"
            "      proxy_set_header Host $http_host;\n"
            "      proxy_http_version 1.1;\n"
            "    }\n"
            "  }\n"
            "}\n";
  }
  auto process = e2e::ChildProcess::spawn(
      {.program = NGINX,
       .args = {"-p", folder.string(), "-c", (folder / "nginx.conf").string(), "-e",
                (folder / "error.log").string()},
       .env = {},
       .stderr_file = folder / "stderr.log",
       .working_dir = {}});
  if (!process) return Failure{"nginx: " + process.error()};
  // Handed over before the wait, so that the failure returns below also stop nginx through the
  // destructor.
  front->process_ = std::move(*process);
  // Up to 500 rounds of at most 10 ms, about 5 seconds in all. The wait doubles as the pause
  // between tries and as the check for an early exit, in which case the error log becomes the
  // failure text.
  for (int i = 0; i < 500 && !listening(front->port_); ++i) {
    if (front->process_->wait(std::chrono::milliseconds(10))) {
      std::ifstream log(folder / "error.log");
      return Failure{"nginx ended: " + std::string(std::istreambuf_iterator<char>(log), {})};
    }
  }
  if (!listening(front->port_)) return Failure{"nginx did not start listening"};
  return front;
}

NginxFront::~NginxFront() {
  if (process_) {
    process_->send_signal(SIGQUIT);  // graceful: the worker goes too
    // Workers finish open requests after SIGQUIT, so a slow transfer could hold nginx up; after 5
    // seconds it is killed.
    if (!process_->wait(std::chrono::seconds(5))) process_->send_signal(SIGKILL);
  }
}

}  // namespace marovane::bench
