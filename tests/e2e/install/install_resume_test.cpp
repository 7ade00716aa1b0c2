// A package download that survives the network: resumed after a dropped
// connection, started again when the server cannot continue, redirected to
// where the package lives; each through the real client, real TLS and the
// development release server's faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "install_support.hpp"

namespace marovane::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* SMALL_VERSION = "1.5.12";
const std::string DOWNLOAD_PATH = "/api/v1/installer/download/marovane-1.5.12.dmg";
const std::string MIRROR_PATH = "/api/v1/installer/mirror/marovane-1.5.12.dmg";
// The most the server may hand a connection that is then dropped before the
// client sees it: one piece of its body.
constexpr std::uint64_t SERVER_PIECE = 262'144;

std::uint64_t small_size() {
  return std::filesystem::file_size(demo_packages() / "marovane-1.5.12.dmg");
}

Json failed(const std::string& reason, const std::string& detail) {
  return Json{{"type", "failed"}, {"reason", reason}, {"detail", detail}};
}

// The "downloaded" figures of the download's progress events, in order.
std::vector<std::uint64_t> downloaded(const InstallRun& run) {
  std::vector<std::uint64_t> figures;
  for (const Json& event : run.events) {
    if (event["type"] == "progress" && event["phase"] == "download" &&
        event.contains("downloaded")) {
      figures.push_back(event["downloaded"].get<std::uint64_t>());
    }
  }
  return figures;
}

// How often the download's figure went down: a start again from zero.
int restarts(const InstallRun& run) {
  const auto figures = downloaded(run);
  int count = 0;
  for (std::size_t i = 1; i < figures.size(); ++i) count += figures[i] < figures[i - 1];
  return count;
}

std::vector<std::string> resume_lines(const HeadlessHost& host) {
  std::vector<std::string> lines;
  for (const std::string& line : log_lines(host)) {
    if (line.starts_with("download resumed at ")) lines.push_back(line);
  }
  return lines;
}

class InstallResumeTest : public InstallTest {
 protected:
  // Waits of 50, 100, 200 and 400 ms between attempts.
  std::unique_ptr<HeadlessHost> start_quick_host(std::string first_wait_ms = "50") {
    return start_host({.env = {{"MAROVANE_RESUME_WAIT_MS", first_wait_ms}}});
  }
  std::size_t requests_to(const std::string& path) {
    const auto requests = server().requests_to(path);
    EXPECT_TRUE(requests) << requests.error();
    return requests ? requests->size() : 0;
  }
  // Waits up to 5 s for the first request of the package.
  void await_first_download() {
    for (int i = 0; i < 250 && requests_to(DOWNLOAD_PATH) == 0; ++i)
      std::this_thread::sleep_for(20ms);
  }
};

TEST_F(InstallResumeTest, NetworkFaultsAreResumedRestartedOrFailedAsTheServerAllows) {
  const std::uint64_t size = small_size();
  const std::uint64_t at_30 = size * 3 / 10;
  struct Case {
    const char* name;
    Json download_faults;
    std::string detail;  // empty: installed
    bool restarted;      // the second answer was the whole file again
    std::size_t download_requests, mirror_requests;
    Json server_faults = Json::object();  // top-level switches beside the download's
  };
  const std::vector<Case> cases{
      {"dropped once at 30 %", {{"cut_after", at_30}, {"cut_once", true}}, "", false, 2, 0},
      {"dropped on every answer",
       {{"cut_after", size / 10}},
       "the connection closed before the whole answer arrived",
       false,
       5,
       0},
      {"range ignored",
       {{"cut_after", at_30}, {"cut_once", true}, {"ignore_range", true}},
       "",
       true,
       2,
       0},
      {"file replaced between answers",
       {{"cut_after", at_30}, {"cut_once", true}, {"change_etag", true}},
       "",
       true,
       2,
       0},
      {"redirect to the same host, dropped once",
       {{"redirect", "same-host"}, {"cut_after", at_30}, {"cut_once", true}},
       "",
       false,
       1,
       2},
      // localhost: another host name, whose key is not pinned and need not be.
      {"redirect to another host, dropped once",
       {{"redirect", "localhost"}, {"cut_after", at_30}, {"cut_once", true}},
       "",
       false,
       1,
       2,
       {{"certificate", "unpinned-for-localhost"}}},
      {"redirect to http",
       {{"redirect", "http"}},
       "the package was redirected to an insecure address",
       false,
       1,
       0},
      {"redirect loop",
       {{"redirect", "loop"}},
       "the package was redirected too many times",
       false,
       4,
       0},
  };
  auto host = start_quick_host();
  ASSERT_TRUE(host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server().reset());
    Json faults = c.server_faults;
    faults["download"] = c.download_faults;
    ASSERT_TRUE(server().set_faults(faults));
    const std::size_t resumed_before = resume_lines(*host).size();
    const InstallRun run = install(*host, apps(), false, SMALL_VERSION);
    const std::size_t resumed = resume_lines(*host).size() - resumed_before;
    if (c.detail.empty()) {
      EXPECT_EQ(run.last()["type"], "installed") << run.last();
      // No failed event on the way: the page never hears of the drop.
      EXPECT_EQ(std::count_if(run.events.begin(), run.events.end(),
                              [](const Json& e) { return e["type"] == "failed"; }),
                0);
      EXPECT_EQ(resumed, 1u);
      EXPECT_EQ(downloaded(run).back(), size);
    } else {
      EXPECT_EQ(run.last(), failed("download", c.detail));
      EXPECT_EQ(resumed, c.download_requests == 5 ? 4u : 0u);
    }
    EXPECT_EQ(requests_to(DOWNLOAD_PATH), c.download_requests);
    EXPECT_EQ(requests_to(MIRROR_PATH), c.mirror_requests);
    const auto sent = server().download_bytes_sent();
    ASSERT_TRUE(sent) << sent.error();
    if (c.restarted) {
      EXPECT_EQ(*sent, at_30 + size) << "the cut piece, then the whole file";
    } else {
      EXPECT_EQ(restarts(run), 0) << "the progress keeps its place";
      if (c.detail.empty()) {
        EXPECT_LE(*sent, size + SERVER_PIECE) << "at most one piece sent twice";
      }
    }
    EXPECT_TRUE(work_folders(*host).empty());
    std::filesystem::remove_all(apps());
  }

  // Each later request asked for the rest, naming the first answer's tag.
  ASSERT_TRUE(server().reset());
  ASSERT_TRUE(server().set_faults({{"download", {{"cut_after", at_30}, {"cut_once", true}}}}));
  EXPECT_EQ(install(*host, apps(), false, SMALL_VERSION).last()["type"], "installed");
  const auto requests = server().requests_to(DOWNLOAD_PATH);
  ASSERT_TRUE(requests);
  ASSERT_EQ(requests->size(), 2u);
  EXPECT_FALSE((*requests)[0]["headers"].contains("range"));
  const std::string range = (*requests)[1]["headers"].value("range", "");
  ASSERT_TRUE(range.starts_with("bytes=")) << range;
  const std::uint64_t from = std::stoull(range.substr(6));
  EXPECT_GT(from, 0u);
  EXPECT_LE(from, at_30);
  EXPECT_TRUE((*requests)[1]["headers"].value("if-range", "").starts_with("\""));
  EXPECT_EQ(resume_lines(*host).back(),
            "download resumed at " + std::to_string(from) + " bytes (attempt 2 of 5)");
}

TEST_F(InstallResumeTest, CancelDuringTheWaitBeforeAResumeEndsAtOnce) {
  ASSERT_TRUE(server().reset());
  ASSERT_TRUE(server().set_faults({{"download", {{"cut_after", 0}}}}));
  auto host = start_quick_host("20000");
  ASSERT_TRUE(host);
  ASSERT_TRUE(
      host->send(Json{{"type", "install"}, {"dir", apps().string()}, {"version", SMALL_VERSION}}));
  await_first_download();
  ASSERT_EQ(requests_to(DOWNLOAD_PATH), 1u);
  std::this_thread::sleep_for(500ms);  // the drop is seen; the 20 s wait runs
  const auto cancelled_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(host->send(R"({"type":"cancel"})"));
  const auto end = host->read_event("failed", 10s);
  const auto took = std::chrono::steady_clock::now() - cancelled_at;
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, failed("cancelled", ""));
  EXPECT_LT(took, 500ms);
  EXPECT_EQ(requests_to(DOWNLOAD_PATH), 1u);
  EXPECT_TRUE(work_folders(*host).empty());
}

TEST_F(InstallResumeTest, APinFailureOnTheResumedConnectionEndsTheDownloadAtOnce) {
  ASSERT_TRUE(server().reset());
  ASSERT_TRUE(server().set_faults({{"download", {{"cut_after", small_size() / 3}}}}));
  auto host = start_quick_host("1000");
  ASSERT_TRUE(host);
  ASSERT_TRUE(
      host->send(Json{{"type", "install"}, {"dir", apps().string()}, {"version", SMALL_VERSION}}));
  await_first_download();
  ASSERT_EQ(requests_to(DOWNLOAD_PATH), 1u);
  // The first answer is already cut; the next connection meets another key.
  ASSERT_TRUE(server().set_faults(
      {{"certificate", "unpinned"}, {"download", {{"cut_after", small_size() / 3}}}}));
  const auto end = host->read_event("failed", 20s);
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, failed("download", "the licence server key is not the pinned one"));
  EXPECT_EQ(requests_to(DOWNLOAD_PATH), 1u) << "no request on an unpinned connection";
  EXPECT_EQ(resume_lines(*host).size(), 1u) << "no attempt after the refusal";
  ASSERT_TRUE(server().reset());
}

}  // namespace
}  // namespace marovane::e2e
