// The install's clean-up scope and the installer's end, with the stand-in
// hdiutil on a real work folder.
#include "install/install_cleanup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "build_settings.hpp"
#include "child_process.hpp"
#include "test_support/scoped_env.hpp"
#include "test_support/temp_dir.hpp"

namespace marovane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class InstallCleanupTest : public ::testing::Test {
 protected:
  // The image is a plain tar archive under the name package.dmg, holding Marovane.app with a
  // single marker file. The assertion is fatal, so a failed tar run keeps the test body from
  // starting without an image.
  void SetUp() override {
    fs::create_directories(temp_.path() / "image" / "Marovane.app" / "Contents");
    std::ofstream(temp_.path() / "image" / "Marovane.app" / "Contents" / "marker") << "new";
    const auto tar = e2e::run_to_end(
        {.program = "/usr/bin/tar",
         .args = {"-cf", image().string(), "-C", (temp_.path() / "image").string(), "Marovane.app"},
         .env = e2e::own_environment(),
         .stderr_file = temp_.path() / "tar.log"});
    ASSERT_TRUE(tar && tar->status == 0);
  }

  fs::path image() const { return temp_.path() / "package.dmg"; }
  fs::path state() const { return temp_.path() / "state"; }
  // A missing folder makes is_empty return false and set the error, and the second condition turns
  // that case into "not attached". The && also fixes the order: error is read only after the call
  // has filled it.
  bool attached() const {
    std::error_code error;
    return !fs::is_empty(state() / "attached", error) && !error;
  }
  void delay(const std::string& name, const std::string& seconds) {
    fs::create_directories(state() / "delay");
    std::ofstream(state() / "delay" / name) << seconds << "\n";
  }

  // Declared first because state_env_ takes its value from state(), which reads temp_.
  TempDir temp_;
  ScopedEnv state_env_{"MAROVANE_STANDIN_STATE", state().string()};
  const Tools tools_ = Tools::in(build::TEST_TOOL_DIR);
};

TEST_F(InstallCleanupTest, TheEndDetachesTheImageAndRemovesTheWorkFolder) {
  InstallCleanup cleanup(tools_);
  const Result<WorkFolder> work = cleanup.create_work_folder(temp_.path() / "tmp");
  ASSERT_TRUE(work) << work.error();
  fs::copy_file(image(), work->path() / "package.dmg");
  ASSERT_TRUE(cleanup.attach(work->path() / "package.dmg", work->path() / "mount"));
  ASSERT_TRUE(attached());

  {
    // The returned object keeps the clean-up lock while it lives; the inner block gives it back
    // before cleanup is destroyed.
    const InstallsStopped stopped = end_installs(Clock::now() + 3s);
    EXPECT_TRUE(stopped.cleanups.owns_lock());
    EXPECT_FALSE(attached());
    EXPECT_FALSE(fs::exists(work->path()));
  }
}

// A worker in the middle of an attach holds the clean-up lock: the end waits
// for it only as long as its time allows and leaves the rest to the worker.
TEST_F(InstallCleanupTest, TheEndDoesNotWaitPastItsTimeForAnAttachInFlight) {
  // Three seconds of attach against the one second given to the end below, so the attach is still
  // running when that time is up.
  delay("hdiutil-attach-start", "3");
  fs::path work_path;
  auto worker = std::async(std::launch::async, [&] {
    InstallCleanup cleanup(tools_);
    const Result<WorkFolder> work = cleanup.create_work_folder(temp_.path() / "tmp");
    if (!work) return;
    work_path = work->path();
    fs::copy_file(image(), work->path() / "package.dmg");
    (void)cleanup.attach(work->path() / "package.dmg", work->path() / "mount");
  });
  while (!fs::exists(state() / "calls.log")) std::this_thread::sleep_for(10ms);

  const auto started = Clock::now();
  {
    const InstallsStopped stopped = end_installs(started + 1s);
    EXPECT_LT(Clock::now() - started, 1s);
    EXPECT_FALSE(stopped.cleanups.owns_lock());
  }
  worker.get();  // the worker's own clean-up then does the rest
  EXPECT_FALSE(attached());
  // work_path is written on the worker's thread, so it may be read only after worker.get() has
  // returned.
  EXPECT_FALSE(fs::exists(work_path));
}

}  // namespace
}  // namespace marovane
