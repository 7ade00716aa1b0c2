// marovane-release-server: the development release server. HTTPS on
// 127.0.0.1 with the development keys, signed installer answers, packages
// from a folder, and fault switches for tests. See README.md.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <thread>

#include "options.hpp"
#include "routes.hpp"
#include "signer.hpp"
#include "tls_identity.hpp"

using namespace marovane;
using namespace marovane::release_server;

namespace {

int fail(const std::string& text) {
  std::cerr << "marovane-release-server: " << text << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) return fail(options.error() + "\n" + USAGE);
  if (options->help) {
    std::cout << USAGE;
    return 0;
  }

  // Signals are taken by one thread with sigwait; every other thread blocks them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // Blocked before the first thread starts, because a new thread inherits the mask of the one that
  // makes it. Set later, a worker could take SIGTERM with its default action and end the process
  // without stopping the servers.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A client that hangs up in the middle of an answer then shows as a failed write, not as a
  // signal that ends the process.
  signal(SIGPIPE, SIG_IGN);

  FaultState faults;
  if (auto set = faults.set(options->faults); !set) return fail(set.error());
  auto signer = Signer::from_pem_file(options->signing_key);
  if (!signer) return fail(signer.error());
  auto tls = TlsIdentity::load(TlsPaths{options->cert, options->key, options->ca, options->ca_key},
                               faults);
  if (!tls) return fail(tls.error());
  PackageStore packages(options->packages);

  // The port is 0 here because it is known only after the bind; set_port fills it in before either
  // server accepts a request.
  Routes routes(
      RouteSettings{options->environment, options->public_url, 0, options->other_signing_key},
      faults, packages, std::move(*signer));
  httplib::SSLServer server([&](SSL_CTX& ctx) { return (*tls)->setup(ctx); });
  if (!server.is_valid()) {
    return fail("cannot use the certificate " + options->cert + " with the key " + options->key);
  }
  httplib::Server control;
  routes.install(server);
  routes.install_control(control);
  if (!options->quiet) {
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
      std::cerr << request.method << " " << request.target << " " << response.status << "\n";
    });
  }

  int port = options->port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) return fail("cannot listen on 127.0.0.1 port " + std::to_string(options->port));
  int control_port = options->control_port;
  if (control_port == 0) {
    control_port = control.bind_to_any_port("127.0.0.1");
  } else if (!control.bind_to_port("127.0.0.1", control_port)) {
    control_port = -1;
  }
  if (control_port <= 0) return fail("cannot listen on the control port");
  routes.set_port(port);

  // Both ports are bound by now, so the numbers are final even when 0 was asked for. The flush
  // matters when standard output is a pipe: the text would otherwise stay in the buffer while the
  // parent waits for it.
  std::printf("port %d\ncontrol %d\n", port, control_port);
  std::fflush(stdout);

  auto stop = [&] {
    server.stop();
    control.stop();
  };
  // Detached, since sigwait may still be waiting when the servers stop for another reason, and a
  // join would then hang.
  std::thread([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    stop();
  }).detach();
  if (options->exit_on_stdin_eof) {
    std::thread([&] {
      char buffer[256];
      while (true) {
        // What is read is thrown away. An interrupted read is tried again; any other error counts
        // as the end of input.
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
      }
      stop();
    }).detach();
  }
  std::thread control_thread([&] { control.listen_after_bind(); });
  server.listen_after_bind();
  // Needed when the HTTPS server returns without stop() having run: the control server would go on
  // listening and the join would never return.
  control.stop();
  control_thread.join();
  return 0;
}
