/*
 * Turns the page's JSON text into a typed PageMessage. decode_message checks size, syntax and
 * type, then picks the alternative; an install message also goes through decode_install and
 * decode_options, which replace bad members by defaults.
 */
#include "bridge/page_message.hpp"

#include "core/json_members.hpp"
#include "core/json_text.hpp"
#include "core/release_version.hpp"

namespace marovane {
namespace {

Options decode_options(const Json& message) {
  Options options;
  for (const auto& [name, value] : message.items()) {
    bool* target = name == "desktopShortcut" ? &options.desktop_shortcut
                   : name == "startMenu"     ? &options.start_menu
                   : name == "dock"          ? &options.dock
                                             : nullptr;
    // The options sit in the same object as type, dir and version, so names that are not options
    // are passed over.
    if (target == nullptr) {
      continue;
    }
    // Returns a fresh Options because earlier members may already be stored:
    // {"dock":true,"startMenu":1} sets dock, then fails on the number and gives three times false.
    if (!value.is_boolean()) {
      return Options{};  // one bad option voids all three
    }
    *target = value.get<bool>();
  }
  return options;
}

InstallRequest decode_install(const Json& message) {
  InstallRequest request{.dir = string_member_or_empty(message, "dir"),
                         .options = decode_options(message)};
  const auto version = message.find("version");
  // A version that is not a string or not a release version is left unset, so the request then
  // asks for the newest release.
  if (version != message.end() && version->is_string() &&
      is_release_version(version->get_ref<const std::string&>())) {
    request.version = version->get<std::string>();
  }
  return request;
}

}  // namespace

std::optional<PageMessage> decode_message(std::string_view text) {
  if (text.size() > MAX_PAGE_MESSAGE_BYTES) {
    return std::nullopt;
  }
  const std::optional<Json> parsed = read_json(text);
  if (!parsed || !parsed->is_object()) {
    return std::nullopt;
  }
  const Json& message = *parsed;
  // A missing or non-string type becomes empty text, which matches none of the words below.
  const std::string type = string_member_or_empty(message, "type");
  if (type == "preflight") return PageMessage{PageMessage::Preflight{}};
  if (type == "diskSpace")
    return PageMessage{PageMessage::DiskSpace{string_member_or_empty(message, "dir")}};
  if (type == "chooseFolder") {
    return PageMessage{PageMessage::ChooseFolder{string_member_or_empty(message, "dir")}};
  }
  if (type == "install") return PageMessage{PageMessage::Install{decode_install(message)}};
  if (type == "cancel") return PageMessage{PageMessage::Cancel{}};
  if (type == "launch") return PageMessage{PageMessage::Launch{}};
  if (type == "close") return PageMessage{PageMessage::Close{}};
  return std::nullopt;
}

}  // namespace marovane
