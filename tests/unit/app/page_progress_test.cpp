// The install's reports as the page sees them: the number forms matter.
#include "app/page_progress.hpp"

#include <gtest/gtest.h>

namespace marovane {
namespace {

// Whether pct is written as a whole number or with a decimal depends on its source. Fixed values
// stay integers, as in 0 at the start and 100 for verify, while computed or reported ones are
// doubles: 100 of 400 bytes gives 25.0, and copied(100.0) keeps its ".0".
TEST(PageProgress, EachReportIsOneProgressEventWithItsNumberForms) {
  auto queue = std::make_shared<LoopQueue>();
  const LoopProxy proxy(queue);
  PageProgress progress(proxy);
  progress.download_started(400, "1.6.0");
  progress.downloaded(100, 400);
  progress.verified();
  progress.copied(42.5);
  progress.copied(100.0);
  progress.finished();

  std::vector<std::string> sent;
  // take() returns nothing once the queue is empty, which ends the loop.
  while (auto event = queue->take()) {
    sent.push_back(write_json(std::get<LoopEvent::Page>(event->value).event));
  }
  EXPECT_EQ(
      sent,
      (std::vector<std::string>{
          R"({"downloaded":0,"pct":0,"phase":"download","total":400,"type":"progress","version":"1.6.0"})",
          R"({"downloaded":100,"pct":25.0,"phase":"download","total":400,"type":"progress"})",
          R"({"pct":100,"phase":"verify","type":"progress"})",
          R"({"pct":42.5,"phase":"install","type":"progress"})",
          R"({"pct":100.0,"phase":"install","type":"progress"})",
          R"({"pct":100,"phase":"shortcuts","type":"progress"})"}));
}

}  // namespace
}  // namespace marovane
