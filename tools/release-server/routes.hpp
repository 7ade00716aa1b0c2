// What the release server answers: the installer's four endpoints, the
// control endpoints, and 404 for everything else.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/json_text.hpp"
#include "faults.hpp"
#include "package_store.hpp"
#include "signer.hpp"

namespace marovane::release_server {

struct RouteSettings {
  std::string environment;  // issuer.environment of the signed answers
  std::string public_url;   // origin of download URLs; empty: https:// + Host
  int port = 0;             // the HTTPS port, for download URLs without a Host header
  // The key nobody pins that "sign_with_other_key" signs with; made on first
  // use when the file is missing.
  std::string other_signing_key;
};

// Shared by all worker threads of both listeners. FaultState and PackageStore
// lock themselves; the request log and the other signing key are guarded by
// mutex_; everything else is fixed at construction.
class Routes {
 public:
  Routes(RouteSettings settings, FaultState& faults, PackageStore& packages, Signer signer)
      : settings_(std::move(settings)),
        faults_(faults),
        packages_(packages),
        signer_(std::move(signer)) {}

  // The installer's endpoints, the control endpoints and the 404 catch-all.
  void install(httplib::Server& server);
  // The control endpoints alone (for the plain-HTTP control listener).
  void install_control(httplib::Server& server);

  void set_port(int port) { settings_.port = port; }

 private:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  Handler recorded(Handler handler);
  void record(const httplib::Request& request);

  void preflight(const httplib::Request& request, httplib::Response& response);
  void authorize(const httplib::Request& request, httplib::Response& response);
  void downloads(const httplib::Request& request, httplib::Response& response);
  // `mirror`: the address a same-host redirect leads to, which redirects no further.
  void download(const httplib::Request& request, httplib::Response& response, bool mirror);
  // Whether this answer is cut: always under "cut_after", only the first such
  // answer since the faults were set under "cut_once".
  bool cut_this_answer(const Json& faults);

  // Signs the answer (with the endpoint's faults) and writes it with status 200.
  void send_signed(Json answer, const Json& faults, const std::string& nonce,
                   httplib::Response& response);
  // Applies the common switches: delay, status, body. True when the body was
  // replaced and the response is complete.
  bool apply_common(const Json& faults, httplib::Response& response) const;
  std::string base_url(const httplib::Request& request) const;
  Result<const Signer*> other_signer();

  RouteSettings settings_;
  FaultState& faults_;
  PackageStore& packages_;
  const Signer signer_;

  std::mutex mutex_;
  std::deque<Json> requests_;           // guarded by mutex_; oldest first
  std::optional<Signer> other_signer_;  // guarded by mutex_; made on first use
  bool cut_done_ = false;               // guarded by mutex_; an answer was cut under "cut_once"
  std::uint64_t answers_ = 0;  // guarded by mutex_; package answers begun, for "change_etag"
  // Package body bytes handed to the connections since the start or the last
  // reset; added to by every download's worker thread.
  std::shared_ptr<std::atomic<std::uint64_t>> bytes_sent_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace marovane::release_server
