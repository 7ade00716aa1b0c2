/*
 * Maps an HTTP status or a failed check to a ServerError, and a ServerError to its text form or to
 * the words of a preflight event. The reading functions pick their result by the alternative held
 * in the variant, through std::visit or std::get_if, and nothing here keeps state between calls.
 */
#include "server/server_error.hpp"

namespace marovane {
namespace {

// Inherits the call operator of each lambda, so std::visit picks one by the alternative's type.
// Neither visit below has a catch-all, so a new alternative in ServerError does not compile until
// both handle it.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

ServerError server_error_for_status(std::uint16_t status) {
  if (status == 404 || status == 409) {
    return ServerError{ServerError::Unavailable{}};
  }
  if (status == 429) {
    return ServerError{ServerError::RateLimited{}};
  }
  // 503 becomes Server{503}. A 200 would be wrapped just the same, so the caller has to rule it
  // out first.
  return ServerError{ServerError::Server{status}};
}

ServerError untrusted(std::string message) {
  return ServerError{ServerError::Untrusted{std::move(message)}};
}

ServerError network_error() { return ServerError{ServerError::Network{}}; }

std::string to_text(const ServerError& error) {
  return std::visit(
      Overloaded{
          [](const ServerError::Unavailable&) { return std::string("Unavailable"); },
          [](const ServerError::RateLimited&) { return std::string("RateLimited"); },
          [](const ServerError::Network&) { return std::string("Network"); },
          [](const ServerError::Server& e) { return "Server(" + std::to_string(e.status) + ")"; },
          [](const ServerError::Untrusted& e) {
            std::string text = "Untrusted(\"";
            for (char c : e.message) {
              if (c == '"' || c == '\\') {
                text.push_back('\\');
              }
              text.push_back(c);
            }
            return text + "\")";
          },
      },
      error.value);
}

// The lambdas return string literals, so the view stays valid after the error is gone.
std::string_view preflight_reason(const ServerError& error) {
  return std::visit(Overloaded{
                        [](const ServerError::Unavailable&) { return "unavailable"; },
                        [](const ServerError::RateLimited&) { return "rate_limited"; },
                        [](const ServerError::Network&) { return "network"; },
                        [](const ServerError::Server&) { return "server"; },
                        [](const ServerError::Untrusted&) { return "server"; },
                    },
                    error.value);
}

Json preflight_status(const ServerError& error) {
  // Untrusted shares the reason "server" but gives null here, which tells the two apart in an
  // event.
  if (const auto* server = std::get_if<ServerError::Server>(&error.value)) {
    return server->status;
  }
  return nullptr;
}

}  // namespace marovane
