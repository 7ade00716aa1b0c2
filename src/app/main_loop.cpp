#include "app/main_loop.hpp"

#include <chrono>
#include <cstdlib>

#include "app/handlers.hpp"
#include "app/start_trace.hpp"
#include "bridge/page_event.hpp"
#include "install/install_cleanup.hpp"

namespace marovane {

namespace {

// The longest a user who closes the window waits for the installer to go.
constexpr auto END_WAIT = std::chrono::seconds(3);

InstallServices install_services(AppContext& context) {
  return InstallServices{.tools = context.tools,
                         .server = *context.server,
                         .verifier = *context.verifier,
                         .log = [&log = context.log](std::string_view line) { log.line(line); },
                         .resume = {.first_wait = context.settings.resume_first_wait}};
}

}  // namespace

Routes make_routes(AppContext& context) {
  return Routes{
      .preflight =
          [&context] {
            // Only a page loaded anew asks again after a successful answer:
            // the replay gives it that answer, with no second exchange.
            if (context.replay.has_preflight_answer()) return;
            on_preflight(context.state, context.proxy, context.server, context.verifier);
          },
      .disk_space = [&context](const std::string& dir) { on_disk_space(context.proxy, dir); },
      .choose_folder =
          [&context](const std::string& dir) {
            on_choose_folder(
                [&context](std::string_view title,
                           const std::optional<std::filesystem::path>& start) {
                  return context.shell.choose_folder(title, start);
                },
                context.proxy, dir);
          },
      .install =
          [&context](const InstallRequest& request) {
            if (on_install(request, install_services(context), context.state, context.cancel,
                           context.proxy)) {
              context.replay.install_started();
            }
          },
      .cancel = [&context] { on_cancel(context.cancel); },
      .launch =
          [&context] {
            on_launch(
                context.state, context.tools,
                [&log = context.log](std::string_view line) { log.line(line); }, context.proxy);
          },
      .close = [&context] { on_close(context.cancel, context.proxy); },
  };
}

void end_installer(AppContext& context) {
  context.cancel.set();
  // A swap between its two renames finishes first (milliseconds), and none
  // starts after this: the install folder always keeps a whole application.
  // Then the image is detached and the work folder removed, as far as the
  // user's wait allows.
  const InstallsStopped stopped = end_installs(std::chrono::steady_clock::now() + END_WAIT);
  context.shell.exit(0);
  std::abort();  // exit() does not return
}

void run_main_loop(AppContext& context) {
  const Routes routes = make_routes(context);
  context.shell.run(
      [&context, &routes](LoopEvent event) {
        if (auto* message = std::get_if<LoopEvent::Message>(&event.value)) {
          start_trace("page message " + std::string(std::string_view(message->text).substr(0, 40)));
          dispatch_message(message->text, routes);
        } else if (auto* page = std::get_if<LoopEvent::Page>(&event.value)) {
          if (page->event.is_object()) {
            start_trace("page event " + page->event.value("type", std::string()));
          }
          context.replay.note(page->event);
          context.shell.evaluate_script(page_event_script(page->event));
        } else if (std::holds_alternative<LoopEvent::PageReloaded>(event.value)) {
          for (const Json& replayed : context.replay.events()) {
            context.shell.evaluate_script(page_event_script(replayed));
          }
        } else {
          end_installer(context);
        }
      },
      [&context](platform::WindowEvent) { end_installer(context); });
  std::abort();  // run() does not return
}

}  // namespace marovane
