#include "app/page_replay.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "app/page_protocol.hpp"

namespace marovane {
namespace {

Json preflight(bool ok) {
  return ok ? Json{{"type", "preflight"}, {"ok", true}, {"releases", Json::array()}}
            : Json{{"type", "preflight"}, {"ok", false}, {"reason", "network"}};
}

// One run of the page's events; after each step, what a fresh page is given.
TEST(PageReplay, AFreshPageGetsTheAnswersAndTheInstallAsTheyStandNow) {
  PageReplay replay;
  EXPECT_TRUE(replay.events().empty());

  const Json failed_first = preflight(false);
  replay.note(failed_first);
  EXPECT_TRUE(replay.events().empty()) << "a failed preflight is asked again, not replayed";
  EXPECT_FALSE(replay.has_preflight_answer());

  const Json answer = preflight(true);
  const Json folder = folder_event("/Applications", 5'000'000'000);
  replay.note(answer);
  replay.note(folder);
  replay.note(Json("not an event"));
  EXPECT_TRUE(replay.has_preflight_answer());
  EXPECT_EQ(replay.events(), (std::vector<Json>{folder, answer}));

  // Taken, no progress yet: the page is told an install runs, at its start.
  replay.install_started();
  const Json at_start = download_pending_event();
  EXPECT_EQ(replay.events(), (std::vector<Json>{folder, answer, at_start}));

  // Its first event (which names the version) and its latest.
  const Json started = download_started_event(1000, "1.5.13");
  replay.note(started);
  EXPECT_EQ(replay.events(), (std::vector<Json>{folder, answer, started}));
  replay.note(download_progress_event(500, 1000));
  const Json latest = copy_progress_event(40.5);
  replay.note(latest);
  EXPECT_EQ(replay.events(), (std::vector<Json>{folder, answer, started, latest}));

  // Ended: its outcome alone.
  const Json outcome = failed_event(FailureReason::Download, "SHA-256 mismatch");
  replay.note(outcome);
  EXPECT_EQ(replay.events(), (std::vector<Json>{folder, answer, outcome}));

  // A retry forgets the last outcome; a later folder answer replaces the first.
  replay.install_started();
  const Json other_folder = folder_event("/Volumes/Data/Marovane", std::nullopt);
  replay.note(other_folder);
  const Json installed = installed_event("/Applications", "1.5.13");
  replay.note(started);
  replay.note(installed);
  EXPECT_EQ(replay.events(), (std::vector<Json>{other_folder, answer, installed}));
}

}  // namespace
}  // namespace marovane
