/*
 * Sorts the events given to the page into slots by type, a later one replacing an earlier one, and
 * reads them out again for a fresh page. install_started must come before the install's first
 * progress event, since it empties the slots; an outcome event ends the install.
 */
#include "app/page_replay.hpp"

#include <string>

#include "app/page_protocol.hpp"

namespace marovane {

void PageReplay::install_started() {
  install_running_ = true;
  first_progress_.reset();
  latest_progress_.reset();
  outcome_.reset();
}

void PageReplay::note(const Json& event) {
  if (!event.is_object()) {
    return;
  }
  const std::string type = event.value("type", std::string());
  if (type == "folder") {
    folder_ = event;
  } else if (type == "preflight") {
    if (event.value("ok", false)) {
      preflight_ = event;
    }
  } else if (type == "progress") {
    // Kept apart because the version is only in the event from download_started_event, not in
    // later progress.
    if (!first_progress_) {
      first_progress_ = event;
    }
    latest_progress_ = event;
  } else if (type == "installed" || type == "failed") {
    install_running_ = false;
    first_progress_.reset();
    latest_progress_.reset();
    outcome_ = event;
  }
}

std::vector<Json> PageReplay::events() const {
  std::vector<Json> events;
  if (folder_) {
    events.push_back(*folder_);
  }
  if (preflight_) {
    events.push_back(*preflight_);
  }
  if (install_running_) {
    events.push_back(first_progress_ ? *first_progress_ : download_pending_event());
    // The first event is set whenever the latest is, so it can be read here; a lone event is not
    // sent twice.
    if (latest_progress_ && *latest_progress_ != *first_progress_) {
      events.push_back(*latest_progress_);
    }
  } else if (outcome_) {
    events.push_back(*outcome_);
  }
  return events;
}

}  // namespace marovane
