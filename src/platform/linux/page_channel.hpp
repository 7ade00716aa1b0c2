// The page-to-native channel as the GTK host builds it. WebKitGTK does not say
// which frame posted a script message, and its message handlers are reachable
// from every frame of the world they are registered in. So the handler lives
// in a script world of its own, where only the relay script runs, and that
// only in the main frame of the start page's origin: no other frame has
// anything that can post to it. The page's window.ipc (the same object as on
// every host) hands its text to the relay as an event on the main window,
// which a frame of another origin cannot dispatch.
#pragma once

#include <string>
#include <string_view>

namespace marovane::platform {

// The script world that holds the message handler and the relay.
inline constexpr std::string_view CHANNEL_WORLD = "marovane-channel";

// Main world, main frame, document start. Defines window.ipc as a property
// that cannot be reassigned or deleted, holding a frozen object whose
// postMessage dispatches its text, as a string, in an "mv:ipc" event on the
// window; the relay takes it by cancelling the event. Texts the relay has not
// taken yet (it may start after this script) wait, in order, for its
// "mv:ipc-ready" event.
inline constexpr std::string_view PAGE_CHANNEL_SCRIPT = R"JS((() => {
  const target = window;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Message = CustomEvent;
  const waiting = [];
  const taken = (text) =>
    !dispatch.call(target, new Message("mv:ipc", { detail: text, cancelable: true }));
  listen.call(target, "mv:ipc-ready", () => {
    while (waiting.length > 0 && taken(waiting[0])) waiting.shift();
  });
  const ipc = Object.freeze({
    postMessage(text) {
      const message = String(text);
      if (waiting.length > 0 || !taken(message)) waiting.push(message);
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

// CHANNEL_WORLD, main frame, document start: in a document of `origin` (as
// url_origin writes it) only, hands the text of every "mv:ipc" event to the
// message handler named handler_name, then says it is ready.
std::string channel_relay_script(std::string_view origin, std::string_view handler_name);

}  // namespace marovane::platform
