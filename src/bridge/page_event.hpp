// The events the native side sends to the page, and the script that delivers one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace marovane {

// The words of a progress event's "phase", in the order an install sends them.
enum class InstallPhase { Download, Verify, Install, Shortcuts };
std::string_view phase_word(InstallPhase phase);

// The words of a failed event's "reason".
enum class FailureReason { Disk, Download, Cancelled, Install };
std::string_view reason_word(FailureReason reason);

// {"type":"folder","dir":…,"freeBytes":… or null}
Json folder_event(std::string_view dir, std::optional<std::uint64_t> free_bytes);
// {"type":"failed","reason":…,"detail":…}
Json failed_event(FailureReason reason, std::string_view detail);
// {"type":"installed","dir":…,"version":…}
Json installed_event(std::string_view dir, std::string_view version);

// "window.marovaneInstallerEvent({json})", the event written by write_json.
std::string page_event_script(const Json& event);

}  // namespace marovane
