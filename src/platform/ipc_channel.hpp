// The page-to-native channel: a script message handler named IPC_HANDLER_NAME
// in both WebKit hosts, exposed to the page as window.ipc.postMessage(text).
// The macOS host runs IPC_CHANNEL_SCRIPT in the page's own world and hears
// only messages its web view says come from the main frame; the GTK host,
// whose web view does not say, builds the channel of linux/page_channel.hpp.
#pragma once

#include <string_view>

namespace marovane::platform {

// The name under which the host registers its script message handler.
inline constexpr std::string_view IPC_HANDLER_NAME = "ipc";

// Defines window.ipc before any script of the page: a property that cannot be
// reassigned or deleted, holding a frozen object whose postMessage hands its
// text, as a string, to the "ipc" script message handler.
inline constexpr std::string_view IPC_CHANNEL_SCRIPT = R"JS((() => {
  const handler = window.webkit.messageHandlers.ipc;
  const post = handler.postMessage.bind(handler);
  const ipc = Object.freeze({
    postMessage(text) {
      post(String(text));
    },
  });
  Object.defineProperty(window, "ipc", {
    value: ipc,
    writable: false,
    configurable: false,
    enumerable: true,
  });
})();
)JS";

}  // namespace marovane::platform
