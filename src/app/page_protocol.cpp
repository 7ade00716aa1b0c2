/*
 * Translates between the page's JSON and the native types. Incoming text passes a size limit, the
 * parser and a comparison of its type word; the members are then read with fallbacks, so a known
 * type gives a message even when its members are bad. Outgoing events are built as Json values,
 * the progress events through one shared helper, and page_event_script turns a finished event into
 * a call the page can run. The functions share no state and depend on their arguments alone.
 */
#include "app/page_protocol.hpp"

#include "core/json_members.hpp"
#include "core/release_version.hpp"

namespace marovane {
namespace {

// Walks the members that are present, so an absent option keeps its default.
Options decode_options(const Json& message) {
  Options options;
  for (const auto& [name, value] : message.items()) {
    bool* target = name == "desktopShortcut" ? &options.desktop_shortcut
                   : name == "startMenu"     ? &options.start_menu
                   : name == "dock"          ? &options.dock
                                             : nullptr;
    if (target == nullptr) {
      continue;
    }
    if (!value.is_boolean()) {
      // A fresh object also drops options already read: with "dock" true and "startMenu" 1, dock
      // is not kept.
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
  // The order of the tests matters: the iterator must be valid before it is read, and get_ref
  // throws when the value is not a string.
  if (version != message.end() && version->is_string() &&
      is_release_version(version->get_ref<const std::string&>())) {
    request.version = version->get<std::string>();
  }
  return request;
}

std::string_view reason_word(FailureReason reason) {
  switch (reason) {
    case FailureReason::Disk:
      return "disk";
    case FailureReason::Download:
      return "download";
    case FailureReason::Cancelled:
      return "cancelled";
    case FailureReason::Install:
      return "install";
  }
  // A value without a case is reported as "install". Leaving out a default label lets the compiler
  // warn when a new reason has no case.
  return "install";
}

// A progress event; pct keeps its number form (an integer or a double).
Json progress(std::string_view phase, Json pct) {
  return Json{{"type", "progress"}, {"phase", phase}, {"pct", std::move(pct)}};
}

}  // namespace

std::optional<PageMessage> decode_message(std::string_view text) {
  if (text.size() > MAX_PAGE_MESSAGE_BYTES) {
    return std::nullopt;
  }
  const std::optional<Json> parsed = read_json(text);
  // An array or a bare number is valid JSON too, but has no named members to read.
  if (!parsed || !parsed->is_object()) {
    return std::nullopt;
  }
  const Json& message = *parsed;
  // A missing type, or one that is not a string, becomes "", matches none of the words below and
  // falls through to the last return.
  const std::string type = string_member_or_empty(message, "type");
  if (type == "preflight") return PageMessage{PageMessage::Preflight{}};
  if (type == "diskSpace") {
    return PageMessage{PageMessage::DiskSpace{string_member_or_empty(message, "dir")}};
  }
  if (type == "chooseFolder") {
    return PageMessage{PageMessage::ChooseFolder{string_member_or_empty(message, "dir")}};
  }
  if (type == "install") return PageMessage{PageMessage::Install{decode_install(message)}};
  if (type == "cancel") return PageMessage{PageMessage::Cancel{}};
  if (type == "launch") return PageMessage{PageMessage::Launch{}};
  if (type == "close") return PageMessage{PageMessage::Close{}};
  return std::nullopt;
}

// Unknown free space is null, which the page can tell apart from 0, a full disk.
Json folder_event(std::string_view dir, std::optional<std::uint64_t> free_bytes) {
  return Json{{"type", "folder"},
              {"dir", dir},
              {"freeBytes", free_bytes ? Json(*free_bytes) : Json(nullptr)}};
}

Json preflight_success_event(const std::vector<ReleaseInfo>& releases) {
  // Made an array from the start, so that an empty list is written [] and not null.
  Json list = Json::array();
  for (const ReleaseInfo& release : releases) {
    list.push_back(release.to_json());
  }
  return Json{{"type", "preflight"}, {"ok", true}, {"releases", std::move(list)}};
}

Json preflight_failure_event(const ServerError& error) {
  return Json{{"type", "preflight"},
              {"ok", false},
              {"reason", preflight_reason(error)},
              {"status", preflight_status(error)}};
}

Json download_started_event(std::uint64_t total, std::string_view version) {
  // Builds on the pending event, so the phase and the integer 0 are the same in both; only the
  // counts and the version are added.
  Json event = download_pending_event();
  event["downloaded"] = std::uint64_t{0};
  event["total"] = total;
  event["version"] = std::string(version);
  return event;
}

// The total must not be 0, as it is the divisor. Converting to double first keeps the fraction: 50
// of 200 gives 100.0 × 50 ÷ 200 = 25.0, where integer division of 50 by 200 would give 0.
Json download_progress_event(std::uint64_t downloaded, std::uint64_t total) {
  Json event =
      progress("download", 100.0 * static_cast<double>(downloaded) / static_cast<double>(total));
  event["downloaded"] = downloaded;
  event["total"] = total;
  return event;
}

Json download_pending_event() { return progress("download", std::int64_t{0}); }

// The argument's type fixes the number form, so a plain 100.0 here would change what the page
// receives.
Json verify_event() { return progress("verify", std::int64_t{100}); }

Json copy_progress_event(double pct) { return progress("install", pct); }

Json shortcuts_event() { return progress("shortcuts", std::int64_t{100}); }

Json installed_event(std::string_view dir, std::string_view version) {
  return Json{{"type", "installed"}, {"dir", dir}, {"version", version}};
}

Json failed_event(FailureReason reason, std::string_view detail) {
  return Json{{"type", "failed"}, {"reason", reason_word(reason)}, {"detail", detail}};
}

std::string page_event_script(const Json& event) {
  return "window.marovaneInstallerEvent(" + write_json(event) + ")";
}

}  // namespace marovane
