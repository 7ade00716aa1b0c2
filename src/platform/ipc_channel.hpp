// The page-to-native channel as both WebKit hosts build it: a script message
// handler named IPC_HANDLER_NAME, and a document-start script that exposes it
// to the page as window.ipc.postMessage(text).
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
