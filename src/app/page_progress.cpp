/*
 * Turns each report of an install into its progress event and posts it at once, keeping no state,
 * so events are posted in the order in which the install calls these methods.
 */
#include "app/page_progress.hpp"

#include "app/page_protocol.hpp"

namespace marovane {

void PageProgress::download_started(std::uint64_t total, std::string_view version) {
  send_page_event(proxy_, download_started_event(total, version));
}

void PageProgress::downloaded(std::uint64_t received, std::uint64_t total) {
  send_page_event(proxy_, download_progress_event(received, total));
}

void PageProgress::verified() { send_page_event(proxy_, verify_event()); }

void PageProgress::copied(double pct) { send_page_event(proxy_, copy_progress_event(pct)); }

void PageProgress::finished() { send_page_event(proxy_, shortcuts_event()); }

}  // namespace marovane
