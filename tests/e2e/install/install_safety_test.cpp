// What an install must survive: a second installer in the same folder, a disk
// image swapped under it, a server that stalls or trickles, and an install
// folder that is not a path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "build_settings.hpp"
#include "install_support.hpp"

namespace marovane::e2e {
namespace {

using namespace std::chrono_literals;

Json failed(const std::string& reason, const std::string& detail) {
  return Json{{"type", "failed"}, {"reason", reason}, {"detail", detail}};
}

Json install_message(const std::string& dir) {
  return Json{{"type", "install"}, {"dir", dir}, {"dock", false}};
}

// Reads events until one of the given phase arrives; false at the install's end.
bool wait_for_phase(HeadlessHost& host, const std::string& phase) {
  while (auto event = host.read_event("", 120s)) {
    if ((*event)["type"] != "progress") return false;
    if ((*event)["phase"] == phase) return true;
  }
  return false;
}

// The one disk image in the host's work folder, or an empty path.
std::filesystem::path work_image(const HeadlessHost& host) {
  std::error_code error;
  for (const auto& work : std::filesystem::directory_iterator(host.tmp(), error)) {
    for (const auto& file : std::filesystem::directory_iterator(work.path(), error)) {
      if (file.path().extension() == ".dmg") return file.path();
    }
  }
  return {};
}

TEST_F(InstallTest, TwoInstallersInOneFolderNeverInterleave) {
  set_switch("delay", "ditto", "8");
  auto first = start_host();
  auto second = start_host();
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->send(install_message(apps().string())));
  ASSERT_TRUE(wait_for_phase(*first, "install")) << "the first run is copying";

  const InstallRun refused = install(*second, apps());
  EXPECT_EQ(refused.last(),
            failed("install", "another installer is replacing Marovane in this folder"));

  std::optional<Json> end;
  while ((end = first->read_event("", 120s)) && (*end)["type"] == "progress") {
  }
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["type"], "installed") << *end;
  EXPECT_EQ(bundle_version(apps() / "Marovane.app"), "1.6.0");
  EXPECT_TRUE(leftovers(apps()).empty());
}

TEST_F(InstallTest, AnImageReplacedAfterItsCheckIsNotInstalled) {
  set_switch("delay", "hdiutil-attach-start", "2");
  const mode_t mask = ::umask(0);  // the host inherits it: modes are the installer's own
  auto host = start_host();
  ::umask(mask);
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->send(install_message(apps().string())));
  ASSERT_TRUE(wait_for_phase(*host, "verify"));
  const std::filesystem::path image = work_image(*host);
  ASSERT_FALSE(image.empty());
  struct stat info {};
  ASSERT_EQ(::stat(image.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(image.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  // Another package under the same name: validly signed, but not the checked bytes.
  const std::filesystem::path other = root() / "other.dmg";
  std::filesystem::copy_file(demo_packages() / "marovane-1.5.12.dmg", other);
  std::filesystem::rename(other, image);

  std::optional<Json> end;
  while ((end = host->read_event("", 120s)) && (*end)["type"] == "progress") {
  }
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, failed("install", "the disk image changed after its check"));
  EXPECT_FALSE(std::filesystem::exists(apps() / "Marovane.app"));
  EXPECT_TRUE(work_folders(*host).empty());
}

TEST_F(InstallTest, AnInstallFolderThatIsNotAnAbsolutePathIsRefused) {
  auto host = start_host();
  ASSERT_TRUE(host);
  for (const std::string& dir :
       std::vector<std::string>{"", "rel", "-x", std::string("/a\0b", 4)}) {
    SCOPED_TRACE(dir);
    const InstallRun run = install(*host, dir);
    EXPECT_EQ(run.events,
              (std::vector<Json>{failed("install", "the install folder is not an absolute path")}));
  }
  for (const ToolCall& call : calls()) {
    EXPECT_EQ(call, (ToolCall{"hdiutil", "info"})) << "only the launch context's look-up ran";
  }
}

TEST_F(InstallTest, CancelWorksWhileTheDownloadIsStalled) {
  ASSERT_TRUE(server().set_faults({{"download", {{"chunk_delay_ms", 20000}}}}));
  auto host = start_host();
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->send(install_message(apps().string())));
  ASSERT_TRUE(host->read_event("progress"));  // download 0 %: the request goes out
  std::this_thread::sleep_for(1500ms);        // the head is in, no byte flows
  const auto cancelled_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(host->send(R"({"type":"cancel"})"));
  const auto end = host->read_event("failed", 10s);
  const auto took = std::chrono::steady_clock::now() - cancelled_at;
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, failed("cancelled", ""));
  // The client looks at the flag at least once a second while nothing moves.
  EXPECT_LT(took, 1500ms);
  EXPECT_TRUE(work_folders(*host).empty());
}

// hdiutil's helper keeps attach's output open long after attach has ended
// (the stand-in's for 120 s, twice the bound below): neither a refused attach
// nor one that outlives its limit may wait for it.
TEST_F(InstallTest, ADiskImageToolThatLeavesItsOutputOpenNeitherHangsNorHidesItsError) {
  struct Case {
    std::string kind, name, line, detail;
  };
  const std::vector<Case> cases{
      {"fail", "hdiutil-attach", "hdiutil: attach failed - corrupt image",
       (std::filesystem::path(build::TEST_TOOL_DIR) / "hdiutil").string() +
           ": hdiutil: attach failed - corrupt image"},
      {"delay", "hdiutil-attach-start", "3600", "the disk image could not be attached in time"},
      {"delay", "hdiutil-attach", "3600", "the disk image could not be attached in time"},
  };
  auto host = start_host({.env = {{"MAROVANE_ATTACH_LIMIT_MS", "2000"}}});
  ASSERT_TRUE(host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_switch(c.kind, c.name, c.line);
    ASSERT_TRUE(host->send(install_message(apps().string())));
    const auto end = host->read_event("failed", 60s);
    ASSERT_TRUE(end) << "the install did not end";
    EXPECT_EQ(*end, failed("install", c.detail));
    std::filesystem::remove(state() / c.kind / c.name);
    EXPECT_TRUE(work_folders(*host).empty());
    std::error_code none;
    EXPECT_EQ(std::filesystem::directory_iterator(state() / "attached", none),
              std::filesystem::directory_iterator())
        << "nothing stays attached";
    EXPECT_FALSE(std::filesystem::exists(apps() / "Marovane.app"));
  }
}

}  // namespace
}  // namespace marovane::e2e
