/*
 * Brings the installer up on the calling thread: checks the embedded key, opens the log, makes the
 * loop, the window and the web view, then enters the main loop. The launch context is built on a
 * second thread meanwhile and is joined where the web view takes its script. Page messages and
 * reloads become LoopEvents on the proxy, so the web view's callbacks do no work on them
 * themselves. A step that fails ends in a fatal alert.
 */
#include "app/start_sequence.hpp"

#include <future>
#include <memory>

#include "app/app_context.hpp"
#include "app/launch_context.hpp"
#include "app/main_loop.hpp"
#include "app/start_trace.hpp"
#include "core/constants.hpp"
#include "server/server_client.hpp"
#include "signature/answer_verifier.hpp"

namespace marovane {
namespace {

constexpr std::string_view SCHEME = "marovane";
constexpr std::string_view PAGE_ORIGIN = "marovane://localhost/";

std::string start_line(const Settings& settings) {
  return std::string(PRODUCT_NAME) + " installer " + std::string(INSTALLER_VERSION) + " (" +
         std::string(PLATFORM_NAME) + ") \u2192 " + settings.server_base_url;
}

std::string web_view_message(std::string_view missing_text, const std::string& error) {
  return std::string(missing_text) + "\n\n" + error;
}

}  // namespace

void run_installer(platform::Shell& shell, const Settings& settings) {
  start_trace("start sequence");
  auto verifier = AnswerVerifier::from_key(settings.embedded_key_pem, settings.embedded_key_sha256,
                                           settings.server_environment);
  // verifier is dereferenced further down without another check, so this relies on
  // show_fatal_error ending the process.
  if (!verifier) {
    shell.show_fatal_error("This installer is damaged: " + verifier.error());
  }

  // Static because the server client's line callback uses it without a capture and the context
  // refers to it until the process ends.
  static InstallerLog log = InstallerLog::open();
  log.line(start_line(settings));
  start_trace("log open, start line written");

  // The launch context's tool calls run beside the start of the display, the
  // window and the web processes; the script is only needed by the web view.
  Tools tools = Tools::in(settings.tool_dir);
  tools.quit_wait_limit = settings.quit_wait_limit;
  tools.attach_limit = settings.attach_limit;
  // The thread reads tools by reference, so both limits are set before it starts, and tools must
  // stay unchanged until context_script.get() has returned.
  std::future<std::string> context_script = std::async(std::launch::async, [&tools] {
    std::string script = launch_context_script(build_launch_context(tools));
    start_trace("launch context built (its own thread)");
    return script;
  });

  LoopProxy proxy = shell.create_loop();
  start_trace("loop created, web processes starting");
  shell.install_edit_menu();
  if (Status window = shell.create_window(platform::WindowAttributes{
          .title = std::string(PRODUCT_NAME), .width = 520, .height = 400});
      !window) {
    shell.show_fatal_error("The installer window could not open: " + window.error());
  }
  start_trace("window shown");

  platform::WebViewCallbacks callbacks{
      .on_message =
          [proxy](std::string text) { proxy.post(LoopEvent{LoopEvent::Message{std::move(text)}}); },
      .on_navigation = [](std::string_view url) { return url.starts_with(PAGE_ORIGIN); },
      .on_new_window = [] { return false; },
      .on_page_reloaded = [proxy] { proxy.post(LoopEvent{LoopEvent::PageReloaded{}}); },
  };
  // context_script.get() waits here for the launch context thread and rethrows anything it threw,
  // so a slow tool call delays the page but not the window.
  if (Status view = shell.create_web_view(
          platform::WebViewSettings{.scheme = std::string(SCHEME),
                                    .start_url = std::string(PAGE_ORIGIN) + "index.html",
                                    .before_page_script = context_script.get()},
          std::move(callbacks));
      !view) {
    shell.show_fatal_error(web_view_message(shell.web_view_missing_text(), view.error()));
  }
  start_trace("web view made, start page loading");

  auto pins = parse_key_pins(settings.server_key_pins);
  if (!pins) {
    shell.show_fatal_error("This installer is damaged: " + pins.error());
  }
  auto server = ServerClient::create(settings.server_base_url, std::move(*pins), {},
                                     [](std::string_view line) { log.line(line); });

  // Lives until the process ends; workers hold references into it.
  static AppContext context{.shell = shell,
                            .proxy = proxy,
                            .settings = settings,
                            .tools = tools,
                            .log = log,
                            .verifier = std::move(*verifier),
                            .server = std::move(server)};
  // The page may already have posted messages by now; they wait in the loop's queue until the main
  // loop takes them.
  start_trace("main loop");
  run_main_loop(context);
}

}  // namespace marovane
