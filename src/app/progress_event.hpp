// The progress events of an install. The number forms matter to the page:
// byte counts are integers, and a percentage is an integer or a double exactly
// as each function says.
#pragma once

#include <cstdint>
#include <string_view>

#include "bridge/page_event.hpp"
#include "core/json_text.hpp"

namespace marovane {

// {"type":"progress","phase":…,"pct":pct} with pct an integer.
Json progress_event(InstallPhase phase, std::int64_t pct);
// The same with pct a double.
Json progress_event(InstallPhase phase, double pct);
// The first event of an install: download at 0 (integer), downloaded 0,
// total and the package's version.
Json download_started_event(std::uint64_t total, std::string_view version);
// A download event: pct = 100 × downloaded ÷ total as a double, both counts integers.
Json download_progress_event(std::uint64_t downloaded, std::uint64_t total);

}  // namespace marovane
