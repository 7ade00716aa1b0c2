// An AppContext for handler tests: the real state, flag, replay, log (off),
// tools and clients made from the build settings, the loop queue of
// LoopQueueTest, and a shell whose only working part is the folder chooser.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/app_context.hpp"
#include "test_support/loop_queue_fixture.hpp"

namespace marovane {

// The folder chooser answers through `choose`; nothing else of the window
// may be used by a handler.
struct ChooserShell final : platform::Shell {
  std::function<std::optional<std::filesystem::path>(
      std::string_view title, const std::optional<std::filesystem::path>& start)>
      choose = [](std::string_view, const std::optional<std::filesystem::path>&) {
        return std::optional<std::filesystem::path>();
      };

  LoopProxy create_loop() override { std::abort(); }
  void install_edit_menu() override { std::abort(); }
  Status create_window(const platform::WindowAttributes&) override { std::abort(); }
  Status create_web_view(const platform::WebViewSettings&, platform::WebViewCallbacks) override {
    std::abort();
  }
  void evaluate_script(std::string) override { std::abort(); }
  std::optional<std::filesystem::path> choose_folder(
      std::string_view title, const std::optional<std::filesystem::path>& start) override {
    return choose(title, start);
  }
  [[noreturn]] void show_fatal_error(std::string_view) override { std::abort(); }
  std::string_view web_view_missing_text() const override { return {}; }
  [[noreturn]] void run(std::function<void(LoopEvent)>,
                        std::function<void(platform::WindowEvent)>) override {
    std::abort();
  }
  [[noreturn]] void exit(int) override { std::abort(); }
};

struct AppContextTest : LoopQueueTest {
  ChooserShell shell;
  InstallerLog log;  // writes nothing
  Settings settings = Settings::from_build();
  AppContext context{
      .shell = shell,
      .proxy = proxy,
      .settings = settings,
      .tools = Tools::in(settings.tool_dir),
      .log = log,
      .verifier = *AnswerVerifier::from_key(settings.embedded_key_pem, settings.embedded_key_sha256,
                                            settings.server_environment),
      .server = ServerClient::create(settings.server_base_url, {}),
  };

  // The page events waiting in the queue, oldest first.
  std::vector<Json> page_events() {
    std::vector<Json> events;
    for (LoopEvent& event : drain(*queue)) {
      events.push_back(std::get<LoopEvent::Page>(event.value).event);
    }
    return events;
  }
};

}  // namespace marovane
