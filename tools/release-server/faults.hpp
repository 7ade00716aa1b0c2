// Fault switches: what the release server does wrong on purpose, so tests can
// see how the installer copes. The whole set is one JSON object (see
// README.md for every switch); it comes from the command line and can be
// replaced at run time through the control endpoint.
#pragma once

#include <mutex>
#include <string>

#include "core/json_text.hpp"
#include "core/result.hpp"

namespace marovane::release_server {

// Checks that the text names only known switches with values of the right
// type, so a misspelt switch fails loudly instead of doing nothing.
Status validate_faults(const Json& faults);

// The current fault set. Written by the control endpoint's handler and read by
// every request handler and the TLS callbacks, on the server's worker
// threads; every access takes mutex_, and readers get a copy.
class FaultState {
 public:
  // Replaces the whole set after validate_faults; an invalid set changes nothing.
  Status set(Json faults);
  Json get() const;
  // The switches of one endpoint ("preflight", "authorize", "downloads",
  // "download"), an empty object when none is set.
  Json endpoint(const std::string& name) const;
  // The top-level text switch `name` ("certificate", "tls"), or "default".
  std::string top_level(const std::string& name) const;

 private:
  mutable std::mutex mutex_;
  Json faults_ = Json::object();  // guarded by mutex_
};

}  // namespace marovane::release_server
