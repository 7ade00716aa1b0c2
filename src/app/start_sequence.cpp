#include "app/start_sequence.hpp"

#include <memory>

#include "app/app_context.hpp"
#include "app/launch_context.hpp"
#include "app/main_loop.hpp"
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
  auto verifier = AnswerVerifier::from_key(settings.embedded_key_pem, settings.embedded_key_sha256,
                                           settings.server_environment);
  if (!verifier) {
    shell.show_fatal_error("This installer is damaged: " + verifier.error());
  }

  static InstallerLog log = InstallerLog::open();
  log.line(start_line(settings));

  LoopProxy proxy = shell.create_loop();
  shell.install_edit_menu();
  if (Status window = shell.create_window(platform::WindowAttributes{
          .title = std::string(PRODUCT_NAME), .width = 520, .height = 400});
      !window) {
    shell.show_fatal_error("The installer window could not open: " + window.error());
  }

  Tools tools = Tools::in(settings.tool_dir);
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
    shell.show_fatal_error(web_view_message(shell.web_view_missing_text(), view.error()));
  }

  auto pins = parse_key_pins(settings.server_key_pins);
  if (!pins) {
    shell.show_fatal_error("This installer is damaged: " + pins.error());
  }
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
