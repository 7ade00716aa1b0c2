/*
 * Decodes a page message and visits its variant with a Router, which passes the message's data to
 * the matching row of the routes.
 */
#include "bridge/dispatch.hpp"

#include <utility>

namespace marovane {
namespace {

template <typename Handler, typename... Args>
void call(const Handler& handler, Args&&... args) {
  // An empty std::function would throw std::bad_function_call if called.
  if (handler) {
    handler(std::forward<Args>(args)...);
  }
}

// Holds the routes by reference for the length of one visit. Each alternative of
// PageMessage::value needs an overload here, or std::visit does not compile.
struct Router {
  const Routes& routes;
  void operator()(const PageMessage::Preflight&) const { call(routes.preflight); }
  void operator()(const PageMessage::DiskSpace& m) const { call(routes.disk_space, m.dir); }
  void operator()(const PageMessage::ChooseFolder& m) const { call(routes.choose_folder, m.dir); }
  void operator()(const PageMessage::Install& m) const { call(routes.install, m.request); }
  void operator()(const PageMessage::Cancel&) const { call(routes.cancel); }
  void operator()(const PageMessage::Launch&) const { call(routes.launch); }
  void operator()(const PageMessage::Close&) const { call(routes.close); }
};

}  // namespace

void dispatch_message(std::string_view text, const Routes& routes) {
  if (const std::optional<PageMessage> message = decode_message(text)) {
    std::visit(Router{routes}, message->value);
  }
}

}  // namespace marovane
