// The page protocol, both directions in one place: every message the page
// sends, decoded into a typed PageMessage, and every event the native side
// sends, built as the JSON object the page receives.
//
// Adding a message: its struct in PageMessage (and in the variant), its type
// word in decode_message, and its handle() overload in handlers.hpp; the main
// loop's one std::visit then reaches it, and the compiler refuses a message
// without a handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json_text.hpp"
#include "install/install_outcome.hpp"
#include "install/install_request.hpp"
#include "server/release_listing.hpp"
#include "server/server_error.hpp"

namespace marovane {

// ---------------------------------------------------------------------------
// Messages: page to native, one JSON object with "type" per message.

struct PageMessage {
  // {"type":"preflight"}
  struct Preflight {};
  // {"type":"diskSpace","dir":…}
  struct DiskSpace {
    std::string dir;
  };
  // {"type":"chooseFolder","dir":…}
  struct ChooseFolder {
    std::string dir;
  };
  // {"type":"install","dir":…,"desktopShortcut":…,"startMenu":…,"dock":…,"version":…}
  struct Install {
    InstallRequest request;
  };
  // {"type":"cancel"}
  struct Cancel {};
  // {"type":"launch"}
  struct Launch {};
  // {"type":"close"}
  struct Close {};

  std::variant<Preflight, DiskSpace, ChooseFolder, Install, Cancel, Launch, Close> value;
};

// The longest message text that is read; the page's messages are a few
// hundred bytes, and a longer text is dropped before it is parsed.
inline constexpr std::size_t MAX_PAGE_MESSAGE_BYTES = 65'536;

// The message in the text, or nothing when the text is longer than
// MAX_PAGE_MESSAGE_BYTES, is not one JSON object or its type is not one of
// the known words (exactly, case included). Members other than those above
// are ignored, and bad members of a known message fall back to their
// defaults: a "dir" that is not a string is "", a "version" that is not a
// release version is absent, and one option that is not a boolean makes all
// three false. Main thread.
std::optional<PageMessage> decode_message(std::string_view text);

// ---------------------------------------------------------------------------
// Events: native to page. Every builder gives a JSON object with "type"; the
// number forms matter to the page (byte counts are integers, a percentage is
// an integer or a double exactly as each builder says).

// {"type":"folder","dir":…,"freeBytes":… or null}
Json folder_event(std::string_view dir, std::optional<std::uint64_t> free_bytes);

// {"type":"preflight","ok":true,"releases":[…]}
Json preflight_success_event(const std::vector<ReleaseInfo>& releases);
// {"type":"preflight","ok":false,"reason":…,"status":… or null}
Json preflight_failure_event(const ServerError& error);

// The first event of an install: {"type":"progress","phase":"download",
// "pct":0,"downloaded":0,"total":…,"version":…}, pct an integer.
Json download_started_event(std::uint64_t total, std::string_view version);
// pct = 100 × downloaded ÷ total as a double; both counts integers.
Json download_progress_event(std::uint64_t downloaded, std::uint64_t total);
// An install that has sent no progress yet, as a page loaded anew is told:
// phase "download", pct 0 (an integer), no counts.
Json download_pending_event();
// Phase "verify", pct 100 (an integer).
Json verify_event();
// Phase "install", the copy's pct as a double (100 is written 100.0).
Json copy_progress_event(double pct);
// Phase "shortcuts", pct 100 (an integer).
Json shortcuts_event();

// {"type":"installed","dir":…,"version":…}
Json installed_event(std::string_view dir, std::string_view version);
// {"type":"failed","reason":"disk"|"download"|"cancelled"|"install","detail":…}
Json failed_event(FailureReason reason, std::string_view detail);

// "window.marovaneInstallerEvent({json})", the event written by write_json.
std::string page_event_script(const Json& event);

}  // namespace marovane
