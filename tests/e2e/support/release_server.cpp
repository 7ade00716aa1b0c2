/*
 * Launches the release server as a child process and steers it over HTTP. Starting reads two port
 * lines from the child, first the serving port, then the control port that later calls use to set
 * faults, reset or fetch the request log and statistics. A local copy of the faults follows what
 * the server has accepted, so the printed command line matches its state. The child's log lies in
 * the scratch folder, which is removed after the process has been stopped.
 */
#include "release_server.hpp"

#include <httplib.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "e2e_paths.hpp"

namespace marovane::e2e {
namespace {

using namespace std::chrono_literals;

// Consumes one line of output, waiting up to 30 seconds, so calls must follow the order in which
// the server prints. With word "port", the line "port 40123" passes the prefix test and the text
// from index 5 gives 40123.
Result<int> read_port(ChildProcess& process, const std::string& word) {
  auto line = process.read_line(30s);
  if (!line || !line->starts_with(word + " ")) {
    return Failure{"the release server did not print its " + word + " line"};
  }
  return std::stoi(line->substr(word.size() + 1));
}

}  // namespace

Result<std::unique_ptr<ReleaseServer>> ReleaseServer::start(ReleaseServerOptions options) {
  // Created before anything can fail: an early return destroys it, and the destructor copes with a
  // missing process and clears the scratch folder.
  std::unique_ptr<ReleaseServer> server(new ReleaseServer());
  if (options.executable.empty()) options.executable = build_dir() / "marovane-release-server";
  auto scratch = make_scratch_dir("marovane-release-server");
  if (!scratch) return Failure{scratch.error()};
  server->scratch_ = *scratch;
  // Copied before the options are moved away on the next line. From then on faults_ changes with
  // the server, while options_.faults keeps the starting set.
  server->faults_ = options.faults;
  server->options_ = std::move(options);

  SpawnSpec spec;
  spec.program = server->options_.executable.string();
  spec.args = {"--exit-on-stdin-eof", "--faults", server->options_.faults.dump()};
  if (!server->options_.packages.empty()) {
    spec.args.push_back("--packages");
    spec.args.push_back(server->options_.packages.string());
  }
  spec.args.insert(spec.args.end(), server->options_.extra_args.begin(),
                   server->options_.extra_args.end());
  spec.env = inherited_environment();
  spec.stderr_file = server->scratch_ / "server.log";
  auto process = ChildProcess::spawn(spec);
  if (!process) return Failure{process.error()};
  server->process_ = std::move(*process);

  auto port = read_port(*server->process_, "port");
  // When the first line failed, the second is not awaited, which saves another 30 seconds. The
  // empty failure is a filler, since the message below then takes the port error.
  Result<int> control_port =
      port ? read_port(*server->process_, "control") : Result<int>(Failure{""});
  if (!port || !control_port) {
    // The log is read into the message here because returning destroys the server object and its
    // folder.
    return Failure{(port ? control_port.error() : port.error()) + ":\n" + server->log()};
  }
  server->port_ = *port;
  server->control_port_ = *control_port;
  return server;
}

ReleaseServer::~ReleaseServer() {
  if (process_) {
    process_->send_signal(SIGTERM);
    // The wait result tells whether SIGTERM was enough; after SIGKILL the second wait lets the
    // process end before its folder goes.
    if (!process_->wait(5s)) process_->send_signal(SIGKILL);
    process_->wait(5s);
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch_, ignored);
}

std::string ReleaseServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

// Any method other than "POST" is sent as GET and the body is ignored. Timeouts are in seconds.
Result<std::string> ReleaseServer::control(const std::string& method, const std::string& path,
                                           const std::string& body) const {
  httplib::Client client("127.0.0.1", control_port_);
  client.set_connection_timeout(10);
  client.set_read_timeout(30);
  auto response = method == "POST" ? client.Post(path, body, "application/json") : client.Get(path);
  // An empty response means that no HTTP answer arrived; an error status still counts as a
  // response and is handled next, with the body kept as the reason.
  if (!response) {
    return Failure{"the release server's control endpoint did not answer " + method + " " + path};
  }
  if (response->status != 200) {
    return Failure{method + " " + path + ": " + std::to_string(response->status) + " " +
                   response->body};
  }
  return response->body;
}

Status ReleaseServer::set_faults(const Json& faults) {
  auto answer = control("POST", "/__control/faults", faults.dump());
  if (!answer) return Failure{answer.error()};
  // Reached only after the server accepted the set, so command_line does not name a refused one.
  faults_ = faults;
  return Ok{};
}

Status ReleaseServer::reset() {
  auto answer = control("POST", "/__control/reset", "{}");
  if (!answer) return Failure{answer.error()};
  // Faults given at start are gone after this too.
  faults_ = Json::object();
  return Ok{};
}

Result<Json> ReleaseServer::requests() const {
  auto answer = control("GET", "/__control/requests", "");
  if (!answer) return Failure{answer.error()};
  // With exceptions off, malformed text yields a discarded value, which is not an array and so
  // ends as a failure.
  Json list = Json::parse(*answer, nullptr, false);
  if (!list.is_array()) return Failure{"the request log is not a JSON array"};
  return list;
}

Result<std::uint64_t> ReleaseServer::download_bytes_sent() const {
  auto answer = control("GET", "/__control/stats", "");
  if (!answer) return Failure{answer.error()};
  Json stats = Json::parse(*answer, nullptr, false);
  if (!stats.is_object() || !stats.contains("download_bytes_sent")) {
    return Failure{"the stats are not the expected object"};
  }
  return stats["download_bytes_sent"].get<std::uint64_t>();
}

Result<Json> ReleaseServer::requests_to(const std::string& path) const {
  auto all = requests();
  if (!all) return all;
  Json chosen = Json::array();
  for (const auto& entry : *all) {
    // An entry without "path" counts as an empty path.
    if (entry.value("path", std::string()) == path) chosen.push_back(entry);
  }
  return chosen;
}

std::string ReleaseServer::command_line() const {
  // Uses the actual port numbers and faults_, so faults set after the start are included.
  std::string command = shell_quote(options_.executable.string()) + " --port " +
                        std::to_string(port_) + " --control-port " + std::to_string(control_port_) +
                        " --faults " + shell_quote(faults_.dump());
  if (!options_.packages.empty())
    command += " --packages " + shell_quote(options_.packages.string());
  for (const auto& arg : options_.extra_args) command += " " + shell_quote(arg);
  return command;
}

std::string ReleaseServer::log() const {
  std::ifstream in(scratch_ / "server.log");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace marovane::e2e
