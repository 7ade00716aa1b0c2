/*
 * Answers the page's two folder messages, a free-space query and a folder choice, with the same
 * kind of folder event.
 */
#include <filesystem>
#include <optional>

#include "app/handlers.hpp"
#include "core/ascii.hpp"
#include "core/constants.hpp"
#include "system/places.hpp"

namespace marovane {

void handle(AppContext& context, const PageMessage::DiskSpace& message) {
  send_page_event(context.proxy, folder_event(message.dir, free_space(message.dir)));
}

void handle(AppContext& context, const PageMessage::ChooseFolder& message) {
  std::optional<std::filesystem::path> start;
  const std::filesystem::path parent = std::filesystem::path(message.dir).parent_path();
  std::error_code error;
  // With the error code a failed lookup counts as "not there" instead of throwing, and the chooser
  // opens without a start folder.
  if (!parent.empty() && std::filesystem::exists(parent, error)) {
    start = parent;
  }
  const std::optional<std::filesystem::path> chosen =
      context.shell.choose_folder(PRODUCT_NAME, start);
  if (!chosen) {
    return;
  }
  // Choosing /opt gives /opt/Marovane, while /opt/marovane is kept as chosen.
  const std::filesystem::path folder =
      equals_ignoring_ascii_case(chosen->filename().string(), PRODUCT_NAME)
          ? *chosen
          : *chosen / PRODUCT_NAME;
  send_page_event(context.proxy, folder_event(folder.string(), free_space(folder)));
}

}  // namespace marovane
