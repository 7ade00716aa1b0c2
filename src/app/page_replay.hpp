// What a page loaded anew must be told to show what the page before it showed.
#pragma once

#include <optional>
#include <vector>

#include "core/json_text.hpp"

namespace marovane {

// Keeps, of the page events handed to the page, the part that still holds:
// the last folder answer, the last successful preflight answer, and the state
// of the current or last install. When the page's content process ends and the
// page starts again from its beginning, events() brings it back to the same
// screen: the options with the releases offered, a running install's progress
// (then its outcome arrives as usual), or an ended install's outcome.
//
// Main thread only (the loop's handler notes each event as it hands it to the
// page, and replays on the same thread); no lock.
class PageReplay {
 public:
  // An install message was taken: an install runs from now on, with no
  // progress yet. Forgets the previous install's events.
  void install_started();
  // Notes one page event as it is handed to the page.
  void note(const Json& event);
  // Whether the page has been given a successful preflight answer: a fresh
  // page gets it from events(), so its own preflight message needs no answer.
  bool has_preflight_answer() const { return preflight_.has_value(); }
  // The events for a fresh page, in order: the last folder event, the last
  // successful preflight event; then, while an install runs, its first
  // progress event (download at 0 when none has come yet) and its latest one;
  // or, once it has ended, its installed or failed event.
  std::vector<Json> events() const;

 private:
  std::optional<Json> folder_;
  std::optional<Json> preflight_;  // ok only
  bool install_running_ = false;
  std::optional<Json> first_progress_;   // of the running install
  std::optional<Json> latest_progress_;  // of the running install
  std::optional<Json> outcome_;          // of the last install that ended
};

}  // namespace marovane
