#include "app/handlers.hpp"
#include "bridge/page_event.hpp"
#include "core/ascii.hpp"
#include "core/constants.hpp"
#include "system/places.hpp"

namespace marovane {
void on_disk_space(const LoopProxy& proxy, const std::string& dir) {
  send_page_event(proxy, folder_event(dir, free_space(dir)));
}

void on_choose_folder(const FolderChooser& choose, const LoopProxy& proxy, const std::string& dir) {
  std::optional<std::filesystem::path> start;
  const std::filesystem::path parent = std::filesystem::path(dir).parent_path();
  std::error_code error;
  if (!parent.empty() && std::filesystem::exists(parent, error)) {
    start = parent;
  }
  const std::optional<std::filesystem::path> chosen = choose(PRODUCT_NAME, start);
  if (!chosen) {
    return;
  }
  const std::filesystem::path folder =
      equals_ignoring_ascii_case(chosen->filename().string(), PRODUCT_NAME)
          ? *chosen
          : *chosen / PRODUCT_NAME;
  send_page_event(proxy, folder_event(folder.string(), free_space(folder)));
}

}  // namespace marovane
