// The ways an install fails: every reason and detail the page gets, and what
// each failure leaves behind (nothing in the temporary folder; the old
// application untouched or back in place).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "build_settings.hpp"
#include "install_support.hpp"

namespace marovane::e2e {
namespace {

using namespace std::chrono_literals;

// The install reports a failing tool by its full path, so the expected details are built from this
// path.
std::filesystem::path tool(const std::string& name) {
  return std::filesystem::path(build::TEST_TOOL_DIR) / name;
}

// Builds the complete event. Comparing against it checks the reason, the detail and that no other
// key was sent.
Json failed(const std::string& reason, const std::string& detail) {
  return Json{{"type", "failed"}, {"reason", reason}, {"detail", detail}};
}

// Reads events until the install phase reports 100, i.e. the copy is done.
bool wait_for_copy_end(HeadlessHost& host) {
  // The progress events read here are used up, so a caller sees only what follows the end of the
  // copy. The result is false if the events stop before that, with up to 60 seconds allowed for
  // each one.
  while (auto event = host.read_event("progress", 60s)) {
    if ((*event)["phase"] == "install" && (*event)["pct"] == 100.0) return true;
  }
  return false;
}

// One host and one install folder serve all the cases in turn, so each failure must also leave the
// host able to start the next install.
TEST_F(InstallTest, ServerAndDownloadFailuresReportTheirDetailAndLeaveNothing) {
  struct Case {
    Json faults;
    std::optional<std::string> version;
    std::string detail;  // empty: any non-empty text
  };
  const std::string zeros(64, '0');
  // One byte too few and one byte too many are separate cases, as each is the smallest deviation
  // in its direction. The version case asks for 1.5.12 while the server's answer names 1.5.13. The
  // download that breaks off comes last, and its detail only has to be non-empty.
  const std::vector<Case> cases{
      {{{"authorize", {{"status", 404}}}}, {}, "Unavailable"},
      {{{"authorize", {{"status", 409}}}}, {}, "Unavailable"},
      {{{"authorize", {{"status", 429}}}}, {}, "RateLimited"},
      {{{"authorize", {{"status", 503}}}}, {}, "Server(503)"},
      {{{"authorize", {{"set", {{"version", "1.5.13"}}}}}},
       "1.5.12",
       "Untrusted(\"the answer names another version than the one chosen\")"},
      {{{"download", {{"status", 404}}}}, {}, "HTTP 404"},
      {{{"download", {{"status", 206}}}}, {}, "HTTP 206"},
      {{{"download", {{"short_by", 1}}}}, {}, "the package is shorter than announced"},
      {{{"download", {{"extra_bytes", 1}}}}, {}, "the package is larger than announced"},
      {{{"authorize", {{"set", {{"sha256", zeros}}}}}}, {}, "SHA-256 mismatch"},
      {{{"download", {{"cut_after", 100000}}}}, {}, ""},
  };
  // Short waits between the attempts of a download that keeps breaking off.
  auto host = start_host({.env = {{"MAROVANE_RESUME_WAIT_MS", "20"}}});
  ASSERT_TRUE(host);
  const std::filesystem::path dir = apps();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults.dump());
    ASSERT_TRUE(server().set_faults(c.faults));
    const InstallRun run = install(*host, dir, false, c.version);
    const Json& last = run.last();
    EXPECT_EQ(last["reason"], "download");
    if (c.detail.empty()) {
      EXPECT_FALSE(last["detail"].get<std::string>().empty()) << last;
    } else {
      EXPECT_EQ(last, failed("download", c.detail));
    }
    // A second "failed" event would be wrong even if the last one has the right text.
    EXPECT_EQ(std::count_if(run.events.begin(), run.events.end(),
                            [](const Json& e) { return e["type"] == "failed"; }),
              1);
    EXPECT_TRUE(work_folders(*host).empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "Marovane.app"));
    // The log ends with the same JSON the page received, so the two can be matched when a failure
    // is looked into.
    EXPECT_EQ(log_lines(*host).back(), "install failed: " + write_json(last));
  }
}

TEST_F(InstallTest, AnUnreachableServerIsANetworkFailure) {
  // Starting a real server and stopping it again yields a well-formed address with a port that was
  // free a moment ago.
  auto closed = ReleaseServer::start();
  ASSERT_TRUE(closed) << closed.error();
  const std::string url = (*closed)->base_url();
  // This resets the owning pointer inside the result, which destroys the server; the URL had to be
  // copied out before.
  closed->reset();  // nothing listens there any more
  auto host = start_host({.env = {{"MAROVANE_SERVER_BASE_URL", url}}});
  ASSERT_TRUE(host);
  // The full list of events is compared, so no progress may be reported before the failure.
  EXPECT_EQ(install(*host, apps()).events, (std::vector<Json>{failed("download", "Network")}));
  EXPECT_TRUE(work_folders(*host).empty());
}

TEST_F(InstallTest, CancelDuringTheDownloadLeavesNothingBehind) {
  // The pause after each chunk keeps the download going long enough for the cancel message to
  // arrive in the middle of it.
  ASSERT_TRUE(server().set_faults({{"download", {{"chunk_delay_ms", 20}}}}));
  auto host = start_host();
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->send(Json{{"type", "install"}, {"dir", apps().string()}}));
  std::optional<Json> event;
  // Waits for the first bytes to arrive, so the cancel interrupts a transfer and not merely the
  // request. If the events stop, the loop ends with an empty value and the assertion below fails.
  while ((event = host->read_event("progress")) && (*event)["downloaded"] == 0) {
  }
  ASSERT_TRUE(event);
  ASSERT_TRUE(host->send(R"({"type":"cancel"})"));
  std::optional<Json> end;
  // Progress already on its way may still arrive after the cancel, but it must belong to the
  // download. The first event of another type is taken as the end.
  while ((end = host->read_event()) && (*end)["type"] == "progress") {
    EXPECT_EQ((*end)["phase"], "download");
  }
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, failed("cancelled", ""));
  EXPECT_FALSE(host->read_event("", 1500ms)) << "exactly one failed event";
  EXPECT_TRUE(work_folders(*host).empty());
  // The install folder itself is absent, so it must not be created before the package has been
  // downloaded.
  EXPECT_FALSE(std::filesystem::exists(apps()));
}

TEST_F(InstallTest, TooLittleFreeSpaceFailsBeforeAskingTheServer) {
  // A volume of exactly the required size passes; one page less fails.
  const std::filesystem::path enough = root() / "enough", short_of = root() / "short";
  std::filesystem::create_directories(enough);
  std::filesystem::create_directories(short_of);
  if (::mount("tmpfs", enough.c_str(), "tmpfs", 0, "size=1610612736") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  // The size is 1610612736 - 4096 = 1610608640 bytes.
  ASSERT_EQ(::mount("tmpfs", short_of.c_str(), "tmpfs", 0, "size=1610608640"), 0);
  // The destructor also runs when an assertion returns early. It is declared before the host and
  // so runs after the host is destroyed; MNT_DETACH takes the mount away even if something still
  // holds a file open on it.
  struct Unmount {
    std::vector<std::filesystem::path> paths;
    ~Unmount() {
      for (const auto& path : paths) ::umount2(path.c_str(), MNT_DETACH);
    }
  } unmount{{enough, short_of}};

  auto host = start_host();
  ASSERT_TRUE(host);
  // The Applications folder does not exist on the volume yet, so the space has to be measured at a
  // parent that does. The "disk" reason carries no detail.
  EXPECT_EQ(install(*host, short_of / "Applications").events,
            (std::vector<Json>{failed("disk", "")}));
  auto requests = server().requests_to("/api/v1/installer/authorize");
  ASSERT_TRUE(requests);
  // The failed install made no authorize request. This has to be checked before the next install,
  // which does make one.
  EXPECT_TRUE(requests->empty());
  const InstallRun run = install(*host, enough / "Applications", false, "1.5.12");
  EXPECT_EQ(run.last()["type"], "installed") << run.last();
}

// A second server with the odd packages the build made (tests/e2e/install/make-odd-packages).
class InstallFromOddPackages : public InstallTest {
 protected:
  // This hides the base class's function of the same name, and GoogleTest calls only this one, so
  // the base set-up must be called by hand. The tear-down undoes the steps in reverse order.
  static void SetUpTestSuite() {
    InstallTest::SetUpTestSuite();
    auto started = ReleaseServer::start({.packages = MAROVANE_ODD_PACKAGES});
    ASSERT_TRUE(started) << started.error();
    odd_server_ = std::move(*started);
  }
  static void TearDownTestSuite() {
    odd_server_.reset();
    InstallTest::TearDownTestSuite();
  }

  // Shared by the tests of this suite and null if the server did not start, which is why each of
  // them asserts on it first.
  static inline std::unique_ptr<ReleaseServer> odd_server_;
};

TEST_F(InstallFromOddPackages, ImagesWithoutAGoodBundleAreRefusedBeforeAnythingIsWritten) {
  ASSERT_TRUE(odd_server_);
  auto host = start_host_for(*odd_server_);
  ASSERT_TRUE(host);
  const std::filesystem::path dir = apps();
  // Both packages fail with the same text, before any signature check could name a file.
  for (const std::string version : {"2.0.1", "2.0.2"}) {
    EXPECT_EQ(install(*host, dir, false, version).last(),
              failed("install", "the disk image does not contain Marovane.app"));
  }
  // This image does have a bundle, but a file in it was changed, so the refusal comes from
  // codesign. The text is checked piece by piece because the folder in front of /Contents is not
  // known to the test.
  const InstallRun tampered = install(*host, dir, false, "2.0.3");
  const std::string detail = tampered.last()["detail"];
  EXPECT_EQ(tampered.last()["reason"], "install");
  EXPECT_TRUE(detail.starts_with(tool("codesign").string() + ": ")) << detail;
  EXPECT_NE(detail.find("file modified: "), std::string::npos) << detail;
  EXPECT_NE(detail.find("/Contents/Resources/data/part-00000.bin"), std::string::npos) << detail;

  EXPECT_FALSE(std::filesystem::exists(dir)) << "nothing is written to the install folder";
  EXPECT_TRUE(work_folders(*host).empty());
  // Three installs attach three images, and each must be detached although every install failed.
  std::size_t attached = 0, detached = 0;
  for (const ToolCall& call : calls("hdiutil")) {
    attached += call[1] == "attach";
    detached += call[1] == "detach";
  }
  EXPECT_EQ(attached, 3u);
  EXPECT_EQ(detached, 3u) << "a refused image is detached again";
  // The refusal comes before the copy: ditto is never run.
  EXPECT_TRUE(calls("ditto").empty());
}

TEST_F(InstallFromOddPackages, ABundleWithoutAVersionReportsThePackagesVersion) {
  ASSERT_TRUE(odd_server_);
  auto host = start_host_for(*odd_server_);
  ASSERT_TRUE(host);
  // With no version to read from the installed bundle, the event falls back to the version of the
  // package that was asked for.
  EXPECT_EQ(install(*host, apps(), false, "2.0.4").last(),
            (Json{{"type", "installed"}, {"dir", apps().string()}, {"version", "2.0.4"}}));
}

TEST_F(InstallFromOddPackages, ABundlePackedWritableByAllIsInstalledWritableByItsOwnerOnly) {
  ASSERT_TRUE(odd_server_);
  auto host = start_host_for(*odd_server_);
  ASSERT_TRUE(host);
  ASSERT_EQ(install(*host, apps(), false, "2.0.5").last()["type"], "installed");
  const std::filesystem::path bundle = apps() / "Marovane.app";
  struct stat info {};
  std::size_t entries = 0;
  // The iterator does not yield the bundle folder itself, so that one is checked after the loop.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bundle)) {
    // lstat looks at a link itself and not at its target. Links are then skipped, since Linux
    // gives them mode 0777 whatever they point to.
    ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
    if (S_ISLNK(info.st_mode)) continue;
    ++entries;
    // The mask 022 holds the write bits of the group and of others; 0775 & 022 = 020 would fail,
    // 0755 & 022 = 0 passes.
    EXPECT_EQ(info.st_mode & 022, 0u) << entry.path();
  }
  // Guards against a loop that passes because it found almost nothing to check.
  EXPECT_GT(entries, 4u);
  ASSERT_EQ(::stat(bundle.c_str(), &info), 0);
  // The mask 07777 keeps the set-user, set-group and sticky bits in the comparison, so none of
  // them may be set.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST_F(InstallTest, AnImageThatWillNotAttachIsNotDetached) {
  // The third argument is the message the tool prints as it fails, and it must reach the page
  // unchanged behind the tool's path.
  set_switch("fail", "hdiutil-attach", "hdiutil: attach failed - image not recognized");
  auto host = start_host();
  ASSERT_TRUE(host);
  EXPECT_EQ(install(*host, apps()).last(),
            failed("install",
                   tool("hdiutil").string() + ": hdiutil: attach failed - image not recognized"));
  // Nothing was attached, so there is nothing to detach.
  for (const ToolCall& call : calls("hdiutil")) EXPECT_NE(call[1], "detach");
  EXPECT_TRUE(work_folders(*host).empty());
}

TEST_F(InstallTest, AFailedCopyRemovesTheStagingFolderAndKeepsTheOldApplication) {
  auto host = start_host();
  ASSERT_TRUE(host);
  const std::filesystem::path dir = apps();
  ASSERT_EQ(install(*host, dir, false, "1.5.12").last()["type"], "installed");
  // Set only now, so that the first install could copy normally and leave an old application to
  // protect.
  set_switch("fail", "ditto");
  EXPECT_EQ(install(*host, dir).last(),
            failed("install", "Marovane could not be copied into Applications"));
  EXPECT_EQ(bundle_version(dir / "Marovane.app"), "1.5.12");
  EXPECT_TRUE(leftovers(dir).empty());
  EXPECT_TRUE(work_folders(*host).empty());
  // The image is released last, even when the copy from it failed.
  EXPECT_EQ(calls("hdiutil").back()[1], "detach");
}

TEST_F(InstallTest, AFailedSwapPutsTheOldApplicationBack) {
  auto host = start_host();
  ASSERT_TRUE(host);
  const std::filesystem::path dir = apps();
  ASSERT_EQ(install(*host, dir, false, "1.5.12").last()["type"], "installed");
  // While a running Marovane takes its time to quit, the staged copy
  // disappears: its second signature check, right before the swap, refuses it.
  ASSERT_GT(launch(dir / "Marovane.app"), 0);
  // The two seconds are the time this test has to find and delete the staged copy.
  set_switch("delay", "quit", "2");
  ASSERT_TRUE(host->send(Json{{"type", "install"}, {"dir", dir.string()}}));
  ASSERT_TRUE(wait_for_copy_end(*host));
  const auto asked = [&] {
    const auto lines = log_lines(*host);
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("asked the running Marovane to quit");
    });
  };
  // Polls the log for at most 200 * 20 ms = 4 seconds. The line shows that the install has reached
  // the wait for the application to quit, so the first check of the signature is past.
  for (int turn = 0; turn < 200 && !asked(); ++turn) std::this_thread::sleep_for(20ms);
  // The end of the staging folder's name differs from run to run, so the folder is found by its
  // prefix.
  std::filesystem::path staging;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(".Marovane.app.installing-")) {
      staging = entry.path();
    }
  }
  ASSERT_FALSE(staging.empty());
  std::filesystem::remove_all(staging);
  const auto end = host->read_event("failed");
  ASSERT_TRUE(end);
  // The path in the message is the staging folder, which proves that the check ran on the copy
  // about to be swapped in and not on the image or the old application.
  EXPECT_EQ(*end, failed("install", tool("codesign").string() + ": " + staging.string() +
                                        ": No such file or directory"));
  EXPECT_EQ(bundle_version(dir / "Marovane.app"), "1.5.12");
  EXPECT_TRUE(leftovers(dir).empty());
  EXPECT_TRUE(work_folders(*host).empty());
}

TEST_F(InstallTest, LeftoversOfAKilledRunAreRemovedBeforeCopying) {
  const std::filesystem::path dir = apps();
  // Three kinds of leftover name are covered: the staging name without an ending, the one with an
  // ending, and the name of a set-aside old copy.
  for (const char* name :
       {".Marovane.app.installing", ".Marovane.app.installing-a1b2c3", ".Marovane.app.previous"}) {
    std::filesystem::create_directories(dir / name / "Contents");
    std::ofstream(dir / name / "Contents" / "stale") << "old";
  }
  auto host = start_host();
  ASSERT_TRUE(host);
  ASSERT_EQ(install(*host, dir, false, "1.5.12").last()["type"], "installed");
  EXPECT_TRUE(leftovers(dir).empty());
  // The old content must be removed, not merged: a file left in a reused staging folder would end
  // up in the new application.
  EXPECT_FALSE(std::filesystem::exists(dir / "Marovane.app/Contents/stale"));
  EXPECT_TRUE(sealed_whole(dir / "Marovane.app"));
}

TEST_F(InstallTest, ClosingAroundTheSwapLeavesAWholeApplication) {
  auto host = start_host();
  ASSERT_TRUE(host);
  const std::filesystem::path dir = apps();
  ASSERT_EQ(install(*host, dir, false, "1.5.12").last()["type"], "installed");
  ASSERT_GT(launch(dir / "Marovane.app"), 0);
  // The application takes 0.3 seconds to quit, which matches the pause of 300 ms below and puts
  // the end of input close to the swap.
  set_switch("delay", "quit", "0.3");
  ASSERT_TRUE(host->send(Json{{"type", "install"}, {"dir", dir.string()}}));
  ASSERT_TRUE(wait_for_copy_end(*host));
  std::this_thread::sleep_for(300ms);  // about when the renames run
  host->close_input();
  EXPECT_EQ(host->wait(), 0);
  // Either version is right, as the end may fall just before or just after the swap. What must not
  // appear is a mixture, which the seal check would reveal.
  const std::string version = bundle_version(dir / "Marovane.app");
  EXPECT_TRUE(version == "1.5.12" || version == "1.6.0") << version;
  EXPECT_TRUE(sealed_whole(dir / "Marovane.app"));
}

}  // namespace
}  // namespace marovane::e2e
