// Routing page messages to their handlers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bridge/page_message.hpp"

namespace marovane {

// One handler per message type; a type whose row is empty is dropped like an
// unknown one.
struct Routes {
  std::function<void()> preflight = nullptr;
  std::function<void(const std::string& dir)> disk_space = nullptr;
  std::function<void(const std::string& dir)> choose_folder = nullptr;
  std::function<void(const InstallRequest& request)> install = nullptr;
  std::function<void()> cancel = nullptr;
  std::function<void()> launch = nullptr;
  std::function<void()> close = nullptr;
};

// Main thread: decodes the message and calls its row; a message that does not
// decode gets no answer and no log line.
void dispatch_message(std::string_view text, const Routes& routes);

}  // namespace marovane
