// A test build of the installer's window: the real GTK shell, window, web view
// and embedded page, with a probe script in place of the launch context. It
// prints one line per thing the native side sees, for window_test to read:
//   message:<json string>  a page message, as the handler got it
//   navigation:<allowed|refused>:<url>
//   new-window:refused
// A worker that never finishes (like a long download) runs the whole time.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bridge/loop_proxy.hpp"
#include "platform/linux/gtk_shell.hpp"

namespace {

using marovane::LoopEvent;
using marovane::platform::GtkShell;
using marovane::platform::WindowEvent;

// Runs in the main frame at document start. Posts before and after the load,
// reports what the page can do to window.ipc, tries what the policy, the
// navigation rules and the message channel must refuse, and sets up two text
// fields for the keys.
constexpr const char* PROBE_SCRIPT = R"JS(
window.MAROVANE_INSTALLER = {"probe": true};
(() => {
  const post = (text) => window.ipc.postMessage(text);
  post("probe:before-load " + document.readyState);
  const d = Object.getOwnPropertyDescriptor(window, "ipc");
  const before = window.ipc;
  try { window.ipc = {postMessage() {}}; } catch (e) {}
  try { delete window.ipc; } catch (e) {}
  try { window.ipc.postMessage = () => {}; } catch (e) {}
  post("probe:ipc writable=" + d.writable + " configurable=" + d.configurable +
       " frozen=" + Object.isFrozen(before) + " same=" + (window.ipc === before));
  post("probe:unchanged \u00e9\u2192\"{}\"\n\ttail");
  document.addEventListener("securitypolicyviolation",
      (e) => post("probe:csp-violation " + e.violatedDirective));
  addEventListener("load", () => {
    post("probe:after-load " + document.readyState);
    fetch("marovane://localhost/index.html").then(() => post("probe:fetch-self allowed"),
                                                   () => post("probe:fetch-self refused"));
    fetch("https://example.com/").then(() => post("probe:fetch-remote allowed"),
                                       () => post("probe:fetch-remote refused"));
    const opened = window.open("marovane://localhost/index.html");
    post("probe:window-open " + (opened === null ? "null" : "window"));
    const link = document.createElement("a");
    link.href = "https://example.com/";
    document.body.appendChild(link);
    link.click();
    // Clicked by the test through the X server, so they carry a user gesture.
    const blank = document.createElement("a");
    blank.href = "marovane://localhost/index.html";
    blank.target = "_blank";
    blank.textContent = "new window";
    blank.style.cssText = "position:fixed;left:300px;top:0;width:100px;height:30px;z-index:99999";
    const opener = document.createElement("button");
    opener.textContent = "open";
    opener.style.cssText = "position:fixed;left:300px;top:50px;width:100px;height:30px;z-index:99999";
    opener.addEventListener("click", () => {
      const w = window.open("marovane://localhost/index.html");
      post("probe:clicked-open " + (w === null ? "null" : "window"));
    });
    document.body.append(blank, opener);
    setTimeout(() => post("probe:location " + location.href), 500);
    // A frame inside the page tries the handler and the relay's event: neither
    // may reach the native side.
    const frame = document.createElement("iframe");
    document.body.appendChild(frame);
    const inner = frame.contentWindow;
    const handler = inner.webkit && inner.webkit.messageHandlers && inner.webkit.messageHandlers.ipc;
    if (handler) handler.postMessage("probe:from-subframe");
    inner.dispatchEvent(new inner.CustomEvent("mv:ipc", {detail: "probe:subframe-event",
                                                         cancelable: true}));
    post("probe:subframe-tried " + (handler ? "with" : "without") + " a handler");
    const a = document.createElement("input");
    a.id = "probe-a";
    a.value = "hello";
    const b = document.createElement("input");
    b.id = "probe-b";
    for (const field of [a, b]) {
      field.style.cssText = "position:fixed;left:0;width:100px;z-index:99999";
      field.addEventListener("input", () => post("probe:" + field.id + "=" + field.value));
    }
    a.style.top = "0";
    b.style.top = "40px";
    document.body.append(a, b);
    a.focus();
    setTimeout(() => post("probe:keys-ready"), 600);
  });
})();
)JS";

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  GtkShell shell;
  marovane::LoopProxy proxy = shell.create_loop();
  shell.install_edit_menu();
  if (auto window = shell.create_window({"Marovane", 520, 400}); !window) {
    shell.show_fatal_error("The installer window could not open: " + window.error());
  }
  if (std::getenv("MAROVANE_PROBE_FATAL") != nullptr) {
    shell.show_fatal_error("probe fatal alert");
  }
  marovane::platform::WebViewCallbacks callbacks;
  callbacks.on_message = [proxy](std::string text) {
    proxy.post(LoopEvent{LoopEvent::Message{std::move(text)}});
  };
  callbacks.on_navigation = [](std::string_view url) {
    bool allowed = url.starts_with("marovane://localhost/");
    std::printf("navigation:%s:%.*s\n", allowed ? "allowed" : "refused",
                static_cast<int>(url.size()), url.data());
    return allowed;
  };
  callbacks.on_new_window = [] {
    std::printf("new-window:refused\n");
    return false;
  };
  if (auto view = shell.create_web_view(
          {"marovane", "marovane://localhost/index.html", PROBE_SCRIPT}, std::move(callbacks));
      !view) {
    shell.show_fatal_error(view.error());
  }
  // Posted while the page is still loading; must reach the page after the load.
  std::thread([proxy] {
    marovane::send_page_event(proxy, marovane::Json{{"type", "probe"}});
  }).detach();
  // Stands for a download that is still running when the window closes.
  std::thread([] {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }).detach();

  shell.run(
      [&shell](LoopEvent event) {
        if (auto* message = std::get_if<LoopEvent::Message>(&event.value)) {
          std::printf("message:%s\n", marovane::Json(message->text).dump().c_str());
        } else if (std::get_if<LoopEvent::Page>(&event.value) != nullptr) {
          shell.evaluate_script(
              "window.ipc.postMessage('probe:page-event ' + document.readyState)");
        } else {
          shell.exit(0);
        }
      },
      [&shell](WindowEvent) { shell.exit(0); });
}
