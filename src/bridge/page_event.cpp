/*
 * Builds the JSON events for the page and wraps them in the script call that delivers them.
 */
#include "bridge/page_event.hpp"

namespace marovane {

std::string_view phase_word(InstallPhase phase) {
  switch (phase) {
    case InstallPhase::Download:
      return "download";
    case InstallPhase::Verify:
      return "verify";
    case InstallPhase::Install:
      return "install";
    case InstallPhase::Shortcuts:
      return "shortcuts";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new phase lacks a word.
  return "install";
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
  return "install";
}

Json folder_event(std::string_view dir, std::optional<std::uint64_t> free_bytes) {
  // null keeps an unknown amount of free space apart from 0 bytes free.
  return Json{{"type", "folder"},
              {"dir", dir},
              {"freeBytes", free_bytes ? Json(*free_bytes) : Json(nullptr)}};
}

Json failed_event(FailureReason reason, std::string_view detail) {
  return Json{{"type", "failed"}, {"reason", reason_word(reason)}, {"detail", detail}};
}

Json installed_event(std::string_view dir, std::string_view version) {
  return Json{{"type", "installed"}, {"dir", dir}, {"version", version}};
}

std::string page_event_script(const Json& event) {
  // The JSON text serves directly as a JavaScript argument, with names in byte order:
  // window.marovaneInstallerEvent({"dir":"/a","freeBytes":null,"type":"folder"}).
  return "window.marovaneInstallerEvent(" + write_json(event) + ")";
}

}  // namespace marovane
