#include "app/main_loop.hpp"

#include <chrono>
#include <cstdlib>

#include "app/handlers.hpp"
#include "app/page_protocol.hpp"
#include "app/start_trace.hpp"
#include "install/install_cleanup.hpp"

namespace marovane {

namespace {

// The longest a user who closes the window waits for the installer to go.
constexpr auto END_WAIT = std::chrono::seconds(3);

}  // namespace

void dispatch_message(AppContext& context, std::string_view text) {
  if (const std::optional<PageMessage> message = decode_message(text)) {
    std::visit([&context](const auto& decoded) { handle(context, decoded); }, message->value);
  }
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
  context.shell.run(
      [&context](LoopEvent event) {
        if (auto* message = std::get_if<LoopEvent::Message>(&event.value)) {
          start_trace("page message " + std::string(std::string_view(message->text).substr(0, 40)));
          dispatch_message(context, message->text);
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
