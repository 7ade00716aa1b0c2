/*
 * Checks the script text that delivers an event to the page, a call to
 * window.marovaneInstallerEvent with the event's JSON as its argument, and the words used in
 * events for phases and failure reasons.
 */
#include "bridge/page_event.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace marovane {
namespace {

TEST(PageEventScript, WritesCompactSortedJsonInTheCall) {
  // Members come out sorted by name, whatever order they were built in. A floating-point 100.0
  // keeps its fraction, and NaN becomes null because JSON has no such number. In the last case the
  // quote, backslash, newline and 0x01 are escaped, while the slash, 0x7f and the non-ASCII
  // characters pass through as they are.
  const std::pair<Json, const char*> cases[] = {
      {installed_event("/Applications", "1.5.13"),
       R"(window.marovaneInstallerEvent({"dir":"/Applications","type":"installed","version":"1.5.13"}))"},
      {folder_event("/Applications", 1000000000),
       R"(window.marovaneInstallerEvent({"dir":"/Applications","freeBytes":1000000000,"type":"folder"}))"},
      {folder_event("", std::nullopt),
       R"(window.marovaneInstallerEvent({"dir":"","freeBytes":null,"type":"folder"}))"},
      {failed_event(FailureReason::Cancelled, ""),
       R"(window.marovaneInstallerEvent({"detail":"","reason":"cancelled","type":"failed"}))"},
      {Json{{"type", "progress"},
            {"phase", phase_word(InstallPhase::Download)},
            {"pct", 37.5},
            {"downloaded", 3},
            {"total", 8}},
       R"(window.marovaneInstallerEvent({"downloaded":3,"pct":37.5,"phase":"download","total":8,"type":"progress"}))"},
      {Json{{"type", "progress"}, {"phase", "install"}, {"pct", 100.0}},
       R"(window.marovaneInstallerEvent({"pct":100.0,"phase":"install","type":"progress"}))"},
      {Json{{"type", "progress"}, {"pct", std::numeric_limits<double>::quiet_NaN()}},
       R"(window.marovaneInstallerEvent({"pct":null,"type":"progress"}))"},
      {failed_event(FailureReason::Install, "a\"b\\c/d\n\x01\x7f\u00e9\U0001F600"),
       "window.marovaneInstallerEvent({\"detail\":\"a\\\"b\\\\c/d\\n\\u0001\x7f\u00e9\U0001F600\","
       "\"reason\":\"install\",\"type\":\"failed\"})"},
  };
  for (const auto& [event, script] : cases) {
    EXPECT_EQ(page_event_script(event), script);
  }
}

// The page receives these words as plain strings, so renaming one here means changing the page
// too.
TEST(PageEventWords, MatchThePageVocabulary) {
  EXPECT_EQ(phase_word(InstallPhase::Verify), "verify");
  EXPECT_EQ(phase_word(InstallPhase::Shortcuts), "shortcuts");
  EXPECT_EQ(reason_word(FailureReason::Disk), "disk");
  EXPECT_EQ(reason_word(FailureReason::Download), "download");
}

}  // namespace
}  // namespace marovane
