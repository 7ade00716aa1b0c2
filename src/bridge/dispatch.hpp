// Routing page messages to their handlers, and the handlers that answer at once.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/installer_state.hpp"
#include "bridge/loop_proxy.hpp"
#include "bridge/page_message.hpp"

namespace marovane {

// One handler per message type; a type whose row is empty is dropped like an
// unknown one.
struct Routes {
  std::function<void()> preflight = nullptr;
  std::function<void(const std::string& dir)> disk_space = nullptr;
  std::function<void(const std::string& dir)> choose_folder = nullptr;
  std::function<void(const InstallRequest& request)> install = nullptr;
  std::function<void()> cancel = nullptr;
  std::function<void()> launch = nullptr;
  std::function<void()> close = nullptr;
};

// Main thread: decodes the message and calls its row; a message that does not
// decode gets no answer and no log line.
void dispatch_message(std::string_view text, const Routes& routes);

// Posts the folder event for dir, unchanged, with its free space or null.
void on_disk_space(const LoopProxy& proxy, const std::string& dir);

// The modal folder chooser: gives the chosen folder, or nothing when cancelled.
using FolderChooser = std::function<std::optional<std::filesystem::path>(
    std::string_view title, const std::optional<std::filesystem::path>& start)>;

// Lets the user choose a folder, starting at dir's parent when that exists;
// posts the folder event for the chosen folder (with "Marovane" appended
// unless its name already is that, ignoring case). Cancelled: no event.
void on_choose_folder(const FolderChooser& choose, const LoopProxy& proxy, const std::string& dir);

// Sets the flag; nothing else.
void on_cancel(CancelFlag& cancel);

// Sets the flag and posts LoopEvent::Close.
void on_close(CancelFlag& cancel, const LoopProxy& proxy);

}  // namespace marovane
