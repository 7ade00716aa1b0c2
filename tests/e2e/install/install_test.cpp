// Installs from the development release server through the headless host and
// the stand-in tools: the events the page sees, the log, and what is left in
// the install folder and the temporary folder.
#include <gtest/gtest.h>

#include <thread>

#include "install_support.hpp"

namespace marovane::e2e {
namespace {

using namespace std::chrono_literals;

// Runs one headless host through an install of 1.5.12, an install of the newest package over it,
// and a launch, and compares what each step leaves behind. The expected byte totals are read from
// the package files themselves. expect_successful_run walks one install's events with a single
// index that moves forward phase by phase, so each check depends on where the one before it
// stopped. The log and the recorded tool calls pile up over both installs, which is why they are
// read after the second and indexed by install.
std::uint64_t package_size(const std::string& version) {
  return std::filesystem::file_size(demo_packages() / ("marovane-" + version + ".dmg"));
}

// Checks the events of a successful install one by one, with their number forms.
void expect_successful_run(const InstallRun& run, const std::filesystem::path& dir,
                           const std::string& version, std::uint64_t total) {
  const auto& events = run.events;
  // A fatal failure in here ends only this helper; the calling test goes on to its own checks.
  ASSERT_GE(events.size(), 6u);
  std::size_t i = 0;
  EXPECT_EQ(events[i], (Json{{"type", "progress"},
                             {"phase", "download"},
                             {"pct", 0},
                             {"downloaded", 0},
                             {"total", total},
                             {"version", version}}));
  // nlohmann's equality takes 0 and 0.0 as the same value, so the integer form needs a check of
  // its own.
  EXPECT_TRUE(events[i]["pct"].is_number_integer());
  std::uint64_t downloaded = 0;
  // Stops at the first event of another phase and leaves i on it, where the verify event is
  // expected.
  for (++i; i < events.size() && events[i]["phase"] == "download"; ++i) {
    const Json& event = events[i];
    // One member fewer than the opening event, which alone carries the version.
    EXPECT_EQ(event.size(), 5u) << event;
    EXPECT_TRUE(event["pct"].is_number_float()) << event;
    EXPECT_TRUE(event["downloaded"].is_number_integer() && event["total"].is_number_integer());
    EXPECT_EQ(event["total"], total);
    // Strictly greater, so a repeated count fails, and so does a first step that still reports
    // zero.
    EXPECT_GT(event["downloaded"].get<std::uint64_t>(), downloaded) << event;
    downloaded = event["downloaded"];
    // With 500 of 2000 bytes downloaded, for example, pct must be 25.0.
    EXPECT_DOUBLE_EQ(event["pct"].get<double>(),
                     100.0 * static_cast<double>(downloaded) / static_cast<double>(total));
  }
  EXPECT_EQ(downloaded, total) << "the last byte must be reported";
  ASSERT_LT(i, events.size());
  EXPECT_EQ(events[i], (Json{{"type", "progress"}, {"phase", "verify"}, {"pct", 100}}));
  EXPECT_TRUE(events[i]["pct"].is_number_integer());
  std::size_t copying = 0;
  // The install event at 100.0 closes the copy, so the loop leaves it for the exact comparison
  // below.
  for (++i; i < events.size() && events[i]["phase"] == "install" &&
            events[i]["pct"].get<double>() < 100.0;
       ++i, ++copying) {
    EXPECT_TRUE(events[i]["pct"].is_number_float()) << events[i];
    // An unfinished copy may report 99.0 at most; 99.5 would still enter the loop and fail here.
    EXPECT_LE(events[i]["pct"].get<double>(), 99.0);
  }
  EXPECT_GE(copying, 1u) << "a progress event leaves right after the copy starts";
  // The three closing events are read at i, i + 1 and i + 2, so the last of these must exist.
  ASSERT_LT(i + 2, events.size());
  EXPECT_EQ(events[i], (Json{{"type", "progress"}, {"phase", "install"}, {"pct", 100.0}}));
  EXPECT_TRUE(events[i]["pct"].is_number_float());
  EXPECT_EQ(events[i + 1], (Json{{"type", "progress"}, {"phase", "shortcuts"}, {"pct", 100}}));
  EXPECT_TRUE(events[i + 1]["pct"].is_number_integer());
  EXPECT_EQ(events[i + 2],
            (Json{{"type", "installed"}, {"dir", dir.string()}, {"version", version}}));
  // Nothing may follow the installed event.
  EXPECT_EQ(i + 3, events.size());
}

TEST_F(InstallTest, FirstInstallThenInstallOverItThenLaunch) {
  auto host = start_host();
  ASSERT_TRUE(host);
  const std::filesystem::path dir = apps() / "Not" / "Yet";  // made by the install
  const std::filesystem::path app = dir / "Marovane.app";

  const InstallRun first = install(*host, dir, false, "1.5.12");
  expect_successful_run(first, dir, "1.5.12", package_size("1.5.12"));
  EXPECT_EQ(bundle_version(app), "1.5.12");
  EXPECT_TRUE(leftovers(dir).empty());
  EXPECT_TRUE(work_folders(*host).empty());

  const InstallRun second = install(*host, dir);  // the newest
  expect_successful_run(second, dir, "1.6.0", package_size("1.6.0"));
  EXPECT_EQ(bundle_version(app), "1.6.0");
  EXPECT_TRUE(leftovers(dir).empty()) << "no staging or previous folder may remain";
  EXPECT_TRUE(work_folders(*host).empty());

  const auto lines = log_lines(*host);
  // One line from before the installs, then a package line and an installed line for each of the
  // two.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "package 1.5.12 marovane-1.5.12.dmg (" +
                          std::to_string(package_size("1.5.12")) + " bytes)");
  EXPECT_EQ(lines[2], "installed 1.5.12 at " + app.string());
  EXPECT_EQ(lines[3], "package 1.6.0 marovane-1.6.0.dmg (" + std::to_string(package_size("1.6.0")) +
                          " bytes)");
  EXPECT_EQ(lines[4], "installed 1.6.0 at " + app.string());

  // The image is attached and detached once per install.
  std::vector<ToolCall> hdiutil;
  for (const ToolCall& call : calls("hdiutil")) {
    if (call[1] != "info") hdiutil.push_back(call);  // info: the launch context's
  }
  ASSERT_EQ(hdiutil.size(), 4u);
  // Compared only up to -mountpoint, because the path that follows it is chosen at run time.
  EXPECT_EQ((ToolCall{hdiutil[0].begin(), hdiutil[0].begin() + 7}),
            (ToolCall{"hdiutil", "attach", "-readonly", "-nobrowse", "-noautoopen", "-noverify",
                      "-mountpoint"}));
  EXPECT_EQ(hdiutil[1][1], "detach");
  EXPECT_EQ(calls("ditto")[0][1], "--noqtn");
  EXPECT_TRUE(calls("defaults").empty()) << "without the Dock option defaults is not run";
  // The installed version is read from the bundle's own Info.plist after each install.
  const auto plutil = calls("plutil");
  ASSERT_EQ(plutil.size(), 2u);
  // Index 1 is the second install's call; "-o -" makes plutil write the value to standard output.
  EXPECT_EQ(plutil[1], (ToolCall{"plutil", "-extract", "CFBundleShortVersionString", "raw", "-o",
                                 "-", (app / "Contents/Info.plist").string()}));

  ASSERT_TRUE(host->send(R"({"type":"launch"})"));
  // The input is still open here, so it is the launch message that ends the host.
  EXPECT_EQ(host->wait(), 0);
  std::string launched;
  // The launched program writes its log on its own time, so the file is polled for up to 100 turns
  // of 100 ms, about ten seconds.
  for (int turn = 0; turn < 100 && launched.empty(); ++turn) {
    launched = file_text(state() / "launched.log");
    if (launched.empty()) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(launched.starts_with("1.6.0\t")) << launched;
  EXPECT_NE(launched.find(app.string()), std::string::npos) << launched;
  EXPECT_EQ(calls("open"), (std::vector<ToolCall>{{"open", app.string()}}));
}

}  // namespace
}  // namespace marovane::e2e
