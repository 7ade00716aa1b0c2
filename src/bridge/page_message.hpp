// The messages the page sends to the native side, and how they are decoded.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace marovane {

struct Options {
  bool desktop_shortcut = false;  // read, no effect on this platform
  bool start_menu = false;        // read, no effect on this platform
  bool dock = false;
};

struct InstallRequest {
  std::string dir;
  Options options;
  // A release version; absent asks for the newest release.
  std::optional<std::string> version = std::nullopt;
};

struct PageMessage {
  struct Preflight {};
  struct DiskSpace {
    std::string dir;
  };
  struct ChooseFolder {
    std::string dir;
  };
  struct Install {
    InstallRequest request;
  };
  struct Cancel {};
  struct Launch {};
  struct Close {};

  std::variant<Preflight, DiskSpace, ChooseFolder, Install, Cancel, Launch, Close> value;
};

// The longest message text that is read; the page's messages are a few
// hundred bytes, and a longer text is dropped before it is parsed.
inline constexpr std::size_t MAX_PAGE_MESSAGE_BYTES = 65'536;

// The message in the text, or nothing when the text is longer than
// MAX_PAGE_MESSAGE_BYTES, is not one JSON object or its type is not one of
// the known words. Bad members of a known message fall
// back to their defaults; the message itself is never refused for them.
std::optional<PageMessage> decode_message(std::string_view text);

}  // namespace marovane
