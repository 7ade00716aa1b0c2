/*
 * Brings the installer up in order: key check, log, event loop, window, web view, server client,
 * then the main loop, which does not return. A failed step goes to show_fatal_error, and the code
 * after it uses the result without a second check, so that call must not come back.
 */
#include "shell/start_sequence.hpp"

#include <memory>

#include "core/constants.hpp"
#include "server/server_client.hpp"
#include "shell/app_context.hpp"
#include "shell/launch_context.hpp"
#include "shell/main_loop.hpp"
#include "signature/answer_verifier.hpp"

namespace marovane {
namespace {

constexpr std::string_view SCHEME = "marovane";
// The trailing slash matters: on_navigation tests this as a prefix, so a host that merely begins
// with localhost, such as localhost2, is refused.
constexpr std::string_view PAGE_ORIGIN = "marovane://localhost/";

std::string start_line(const Settings& settings) {
  return std::string(PRODUCT_NAME) + " installer " + std::string(INSTALLER_VERSION) + " (" +
         std::string(PLATFORM_NAME) + ") \u2192 " + settings.server_base_url;
}

std::string web_view_message(std::string_view download_page, const std::string& error) {
  return "The installer needs the system web view (Microsoft Edge WebView2 on Windows). "
         "Install or update it from " +
         std::string(download_page) + " and run the installer again.\n\n" + error;
}

}  // namespace

void run_installer(platform::Shell& shell, const Settings& settings) {
  auto verifier = AnswerVerifier::from_key(settings.embedded_key_pem, settings.embedded_key_sha256,
                                           settings.server_environment);
  if (!verifier) {
    shell.show_fatal_error("This installer is damaged: " + verifier.error());
  }

  // Opened once the key has passed. Static storage keeps the log alive until the process ends, for
  // the context that is given it below.
  static InstallerLog log = InstallerLog::open();
  log.line(start_line(settings));

  // The loop comes before the web view because on_message captures its own copy of this proxy and
  // posts the page's text through it, leaving the handling to the loop.
  LoopProxy proxy = shell.create_loop();
  shell.install_edit_menu();
  if (Status window = shell.create_window(platform::WindowAttributes{
          .title = std::string(PRODUCT_NAME), .width = 520, .height = 400});
      !window) {
    shell.show_fatal_error("The installer window could not open: " + window.error());
  }

  Tools tools = Tools::in(settings.tool_dir);
  // Set before tools is passed to build_launch_context and to the application context.
  tools.wait_limit = settings.tool_wait_limit;
  const std::string context_script = launch_context_script(build_launch_context(tools));

  platform::WebViewCallbacks callbacks{
      .on_message =
          [proxy](std::string text) { proxy.post(LoopEvent{LoopEvent::Message{std::move(text)}}); },
      .on_navigation = [](std::string_view url) { return url.starts_with(PAGE_ORIGIN); },
      .on_new_window = [] { return false; },
  };
  if (Status view = shell.create_web_view(
          platform::WebViewSettings{.scheme = std::string(SCHEME),
                                    .start_url = std::string(PAGE_ORIGIN) + "index.html",
                                    .before_page_script = context_script},
          std::move(callbacks));
      !view) {
    shell.show_fatal_error(web_view_message(shell.web_view_download_page(), view.error()));
  }

  auto pins = parse_key_pins(settings.server_key_pins);
  if (!pins) {
    shell.show_fatal_error("This installer is damaged: " + pins.error());
  }
  // The pins are moved out here, so *pins must not be read afterwards.
  auto server = ServerClient::create(settings.server_base_url, std::move(*pins));

  // Lives until the process ends; workers hold references into it.
  static AppContext context{.shell = shell,
                            .proxy = proxy,
                            .settings = settings,
                            .tools = tools,
                            .log = log,
                            .verifier = std::move(*verifier),
                            .server = std::move(server)};
  run_main_loop(context);
}

}  // namespace marovane
