// Why an exchange with the release server gave nothing the installer may act
// on. A plain value: passed by copy from the worker that made the request to
// the code that reports it.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/json_text.hpp"
#include "core/result.hpp"

namespace marovane {

struct ServerError {
  // 404 or 409: the server has nothing to give for this request.
  struct Unavailable {
    bool operator==(const Unavailable&) const = default;
  };
  // 429: too many requests.
  struct RateLimited {
    bool operator==(const RateLimited&) const = default;
  };
  // The exchange did not complete (connection, TLS, pin, time-out, no head).
  struct Network {
    bool operator==(const Network&) const = default;
  };
  // Any other status than 200 that is none of the above.
  struct Server {
    std::uint16_t status;
    bool operator==(const Server&) const = default;
  };
  // A 200 answer that failed one of the checks; message is that check's reason.
  struct Untrusted {
    std::string message;
    bool operator==(const Untrusted&) const = default;
  };

  std::variant<Unavailable, RateLimited, Network, Server, Untrusted> value;

  bool operator==(const ServerError&) const = default;
};

// The error for a status other than 200: 404 and 409 Unavailable, 429
// RateLimited, anything else Server with the status. Only the status decides.
ServerError server_error_for_status(std::uint16_t status);

ServerError untrusted(std::string message);
ServerError network_error();

// The text form: "Unavailable", "RateLimited", "Network", "Server(503)", or
// Untrusted("message") with a '"' or '\' in the message preceded by '\'.
std::string to_text(const ServerError& error);

// The "reason" word of a failed preflight event: "unavailable",
// "rate_limited", "network", or "server" for both Server and Untrusted.
std::string_view preflight_reason(const ServerError& error);

// The "status" of a failed preflight event: the status for Server, else null.
Json preflight_status(const ServerError& error);

// A value or a ServerError.
template <typename T>
using ServerResult = Expected<T, ServerError>;

}  // namespace marovane
