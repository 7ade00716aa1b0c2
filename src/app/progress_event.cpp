/*
 * Builds an install's progress events: each starts from the type and phase word, gains a
 * percentage in the number form of the argument, and for downloads the byte counts as well.
 */
#include "app/progress_event.hpp"

#include <string>

namespace marovane {
namespace {

Json base_event(InstallPhase phase) {
  return Json{{"type", "progress"}, {"phase", std::string(phase_word(phase))}};
}

}  // namespace

Json progress_event(InstallPhase phase, std::int64_t pct) {
  Json event = base_event(phase);
  event["pct"] = pct;
  return event;
}

Json progress_event(InstallPhase phase, double pct) {
  Json event = base_event(phase);
  event["pct"] = pct;
  return event;
}

Json download_started_event(std::uint64_t total, std::string_view version) {
  // The explicit type is needed: a plain 0 converts equally well to both overloads and would not
  // compile.
  Json event = progress_event(InstallPhase::Download, std::int64_t{0});
  event["downloaded"] = std::uint64_t{0};
  event["total"] = total;
  event["version"] = std::string(version);
  return event;
}

// The total is the divisor and must not be 0; 30 of 120 gives 25.0.
Json download_progress_event(std::uint64_t downloaded, std::uint64_t total) {
  Json event = progress_event(InstallPhase::Download,
                              100.0 * static_cast<double>(downloaded) / static_cast<double>(total));
  event["downloaded"] = downloaded;
  event["total"] = total;
  return event;
}

}  // namespace marovane
