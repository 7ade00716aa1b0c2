/*
 * Connects the shell's event loop to the installer: page messages go to the route handlers, page
 * events become scripts run in the web view, and everything else ends the process. run_main_loop
 * builds the routes once and then hands control to the shell for good.
 */
#include "shell/main_loop.hpp"

#include <cstdlib>

#include "bridge/page_event.hpp"

namespace marovane {

Routes make_routes(AppContext& context) {
  return Routes{
      .disk_space = [&context](const std::string& dir) { on_disk_space(context.proxy, dir); },
      .choose_folder =
          [&context](const std::string& dir) {
            on_choose_folder(
                [&context](std::string_view title, const std::optional<std::filesystem::path>& start) {
                  return context.shell.choose_folder(title, start);
                },
                context.proxy, dir);
          },
      .cancel = [&context] { on_cancel(context.cancel); },
      .close = [&context] { on_close(context.cancel, context.proxy); },
  };
}

void end_installer(AppContext& context) {
  // Cancellation is raised first because nothing after exit() runs.
  context.cancel.set();
  context.shell.exit(0);
  std::abort();  // exit() does not return
}

void run_main_loop(AppContext& context) {
  // The event handler captures this local by reference; it stays alive because control never comes
  // back from run().
  const Routes routes = make_routes(context);
  context.shell.run(
      [&context, &routes](LoopEvent event) {
        if (auto* message = std::get_if<LoopEvent::Message>(&event.value)) {
          dispatch_message(message->text, routes);
        } else if (auto* page = std::get_if<LoopEvent::Page>(&event.value)) {
          context.shell.evaluate_script(page_event_script(page->event));
        } else {
          end_installer(context);
        }
      },
      [&context](platform::WindowEvent) { end_installer(context); });
  std::abort();  // run() does not return
}

}  // namespace marovane
