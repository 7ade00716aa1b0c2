#include "bridge/dispatch.hpp"

#include "bridge/page_event.hpp"
#include "core/constants.hpp"
#include "system/free_space.hpp"

namespace marovane {
namespace {

template <typename Handler, typename... Args>
void call(const Handler& handler, Args&&... args) {
  if (handler) {
    handler(std::forward<Args>(args)...);
  }
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

struct Router {
  const Routes& routes;
  void operator()(const PageMessage::Preflight&) const { call(routes.preflight); }
  void operator()(const PageMessage::DiskSpace& m) const { call(routes.disk_space, m.dir); }
  void operator()(const PageMessage::ChooseFolder& m) const { call(routes.choose_folder, m.dir); }
  void operator()(const PageMessage::Install& m) const { call(routes.install, m.request); }
  void operator()(const PageMessage::Cancel&) const { call(routes.cancel); }
  void operator()(const PageMessage::Launch&) const { call(routes.launch); }
  void operator()(const PageMessage::Close&) const { call(routes.close); }
};

}  // namespace

void dispatch_message(std::string_view text, const Routes& routes) {
  if (const std::optional<PageMessage> message = decode_message(text)) {
    std::visit(Router{routes}, message->value);
  }
}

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

void on_cancel(CancelFlag& cancel) { cancel.set(); }

void on_close(CancelFlag& cancel, const LoopProxy& proxy) {
  cancel.set();
  proxy.post(LoopEvent{LoopEvent::Close{}});
}

}  // namespace marovane
