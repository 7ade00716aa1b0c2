// Ending the installer while it installs: a polite kill (SIGTERM, SIGHUP,
// SIGINT) or the close button (end of input) at each phase ends the process
// within a few seconds with status 0, leaves a whole application in place
// (the old one or the new one), no disk image attached and no work folder.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "build_settings.hpp"
#include "install_support.hpp"

namespace marovane::e2e {
namespace {

using namespace std::chrono_literals;

enum class Phase { Download, Verify, Copy, Swap };

struct EndCase {
  const char* name;
  int signal;  // 0: the close button (end of input)
  Phase phase;
  bool slow_detach = false;  // hdiutil detach takes far longer than the end may
};

void PrintTo(const EndCase& end, std::ostream* out) { *out << end.name; }

class EndingMidInstall : public InstallTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  // Makes the phase last: a slow download, or a tool that pauses after its work.
  void hold(Phase phase) {
    switch (phase) {
      case Phase::Download:
        ASSERT_TRUE(server().set_faults({{"download", {{"chunk_delay_ms", 20}}}}));
        break;
      case Phase::Verify:
        set_switch("delay", "codesign", "20");
        break;
      case Phase::Copy:
        set_switch("delay", "ditto", "20");
        break;
      case Phase::Swap:
        // Both checks pause: the one on the image, then the one on the staged
        // copy, right before the swap.
        set_switch("delay", "codesign", "3");
        break;
    }
  }

  // Reads the install's events until it is in the phase.
  bool reach(HeadlessHost& host, Phase phase) {
    const std::size_t codesign_calls = calls("codesign").size();
    while (auto event = host.read_event("progress", 60s)) {
      const Json& progress = *event;
      switch (phase) {
        case Phase::Download:
          if (progress["phase"] == "download" && progress["downloaded"] != 0) return true;
          break;
        case Phase::Verify:
          if (progress["phase"] == "verify") return codesign_started(codesign_calls);
          break;
        case Phase::Copy:
          if (progress["phase"] == "install") return true;  // ditto runs
          break;
        case Phase::Swap:
          if (progress["phase"] == "install" && progress["pct"] == 100.0) return true;
          break;
      }
    }
    return false;
  }

  // The image is attached and codesign checks the bundle in it.
  bool codesign_started(std::size_t calls_before) {
    for (int turn = 0; turn < 600; ++turn) {
      if (calls("codesign").size() > calls_before) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::vector<std::string> attached_records() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(state() / "attached", error)) {
      if (entry.path().extension() == ".record") names.push_back(entry.path().filename());
    }
    return names;
  }
};

TEST_P(EndingMidInstall, EndsSoonWithAWholeApplicationAndNothingLeftBehind) {
  const EndCase& end = GetParam();
  const std::filesystem::path dir = apps();
  const std::filesystem::path app = dir / "Marovane.app";
  auto host = start_host();
  ASSERT_TRUE(host);
  ASSERT_EQ(install(*host, dir, false, "1.5.12").last()["type"], "installed");
  hold(end.phase);
  if (end.slow_detach) set_switch("delay", "hdiutil-detach", "30");

  ASSERT_TRUE(host->send(Json{{"type", "install"}, {"dir", dir.string()}}));
  ASSERT_TRUE(reach(*host, end.phase));
  const auto ended_at = std::chrono::steady_clock::now();
  if (end.signal != 0) {
    host->signal(end.signal);
  } else {
    host->close_input();
  }
  EXPECT_EQ(host->wait(10s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - ended_at, 5s);

  EXPECT_EQ(attached_records(), std::vector<std::string>{}) << "an image is still attached";
  EXPECT_EQ(work_folders(*host), std::vector<std::string>{});
  const std::string version = bundle_version(app);
  EXPECT_TRUE(version == "1.5.12" || version == "1.6.0") << version;
  EXPECT_TRUE(sealed_whole(app)) << "the application in place is not whole";
}

INSTANTIATE_TEST_SUITE_P(
    Phases, EndingMidInstall,
    ::testing::Values(EndCase{"SigtermDownload", SIGTERM, Phase::Download},
                      EndCase{"SigtermVerify", SIGTERM, Phase::Verify},
                      EndCase{"SigtermCopy", SIGTERM, Phase::Copy},
                      EndCase{"SigtermSwap", SIGTERM, Phase::Swap},
                      EndCase{"SigintDownload", SIGINT, Phase::Download},
                      EndCase{"SighupVerifyWithASlowDetach", SIGHUP, Phase::Verify, true},
                      EndCase{"CloseDownload", 0, Phase::Download},
                      EndCase{"CloseVerify", 0, Phase::Verify},
                      EndCase{"CloseCopy", 0, Phase::Copy}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marovane::e2e
