#include "app/page_progress.hpp"

#include "app/progress_event.hpp"

namespace marovane {

void PageProgress::download_started(std::uint64_t total, std::string_view version) {
  send_page_event(proxy_, download_started_event(total, version));
}

void PageProgress::downloaded(std::uint64_t received, std::uint64_t total) {
  send_page_event(proxy_, download_progress_event(received, total));
}

void PageProgress::verified() {
  send_page_event(proxy_, progress_event(InstallPhase::Verify, std::int64_t{100}));
}

void PageProgress::copied(double pct) {
  send_page_event(proxy_, progress_event(InstallPhase::Install, pct));
}

void PageProgress::finished() {
  send_page_event(proxy_, progress_event(InstallPhase::Shortcuts, std::int64_t{100}));
}

}  // namespace marovane
