// The real installer window read as a screen reader reads it: through AT-SPI,
// on a private X server and session bus, while a real install runs against
// the development release server. What is checked is what a screen reader
// would say: the names of the controls, the progress bar's value and value
// text, the polite region's announcements, and the texts of the screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "accessible_tree.hpp"
#include "desktop_session.hpp"
#include "e2e_paths.hpp"
#include "headless_host.hpp"
#include "release_server_suite.hpp"

namespace {

using namespace marovane::a11y;
using marovane::e2e::HeadlessHost;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The roles a user acts on; every one must have a name.
const std::set<std::string> CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "entry",     "password text",
    "combo box",   "spin button",   "slider",    "link",         "menu item",
};

// One reading of the progress bar.
struct Reading {
  std::string name;
  double value = 0;
  std::string value_text;
  bool busy = false;
};

class AccessibilityTest : public marovane::e2e::ReleaseServerSuite {
 protected:
  // One desktop per process: the AT-SPI connection is made once.
  static void SetUpTestSuite() {
    auto desktop = DesktopSession::start();
    ASSERT_TRUE(desktop) << desktop.error();
    desktop_ = desktop.value().release();
    ASSERT_TRUE(connect_to_desktop(*desktop_));
    start_server(marovane::e2e::build_dir() / "demo-packages");
  }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
    ReleaseServerSuite::TearDownTestSuite();
  }

  void SetUp() override {
    ASSERT_NE(desktop_, nullptr);
    ReleaseServerSuite::SetUp();
    if (HasFatalFailure()) return;
    // Some seconds of download for the newest demo package: long enough to
    // read the bar several times, and to cancel.
    ASSERT_TRUE(server_->set_faults({{"download", {{"chunk_delay_ms", 25}}}}));
    // Nothing else of this environment reaches the installer: no NO_AT_BRIDGE.
    auto host = HeadlessHost::start(*server_,
                                    {.env = {{"DISPLAY", desktop_->display()},
                                             {"DBUS_SESSION_BUS_ADDRESS", desktop_->bus_address()},
                                             {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}},
                                     .executable = WINDOW_INSTALLER_PATH});
    ASSERT_TRUE(host) << host.error();
    host_ = std::move(*host);
    auto app = wait_application(host_->pid(), 60s);
    ASSERT_TRUE(app) << "the installer never showed on the accessibility bus\n"
                     << host_->stderr_text();
    app_ = std::move(*app);
  }

  // Reads the tree until the condition holds for it, for up to the time; the
  // last tree read.
  template <typename Condition>
  Node wait_tree(Condition condition, std::chrono::seconds timeout = 60s) {
    const auto deadline = Clock::now() + timeout;
    Node tree = read_tree(app_.get());
    while (!condition(tree) && Clock::now() < deadline) {
      pump(150ms);
      tree = read_tree(app_.get());
    }
    return tree;
  }

  // The options screen once the release check and the free space have
  // answered (Install can be pressed) and the tree has settled: read twice
  // alike. (WebKit names a new element a moment after it is in the tree.)
  Node options_screen(const std::string& install) {
    std::string last;
    return wait_tree([&install, &last](const Node& tree) {
      const Node* button = tree.find(named("push button", install));
      const bool ready = button != nullptr && button->enabled &&
                         tree.find(named("combo box")) != nullptr &&
                         tree.all_text().find(" · ") != std::string::npos;
      std::string now;
      for (const Node* node : tree.find_all([](const Node&) { return true; })) {
        now += node->role + "|" + node->name + "|" + node->text + "\n";
      }
      const bool settled = ready && now == last;
      last = std::move(now);
      return settled;
    });
  }

  // Presses the element of the role named so, once the tree has it.
  void press_named(const std::string& role, const std::string& name) {
    Node tree = wait_tree([&](const Node& t) { return t.find(named(role, name)) != nullptr; });
    const Node* element = tree.find(named(role, name));
    ASSERT_NE(element, nullptr) << "no " << role << " \"" << name << "\"\n" << tree.all_text();
    ASSERT_TRUE(press(*element));
  }

  static DesktopSession* desktop_;
  std::unique_ptr<HeadlessHost> host_;
  Accessible app_;
};

DesktopSession* AccessibilityTest::desktop_ = nullptr;

// The names of the controls that have none, and every control's name.
std::vector<std::string> unnamed_controls(const Node& tree, std::set<std::string>& names) {
  std::vector<std::string> unnamed;
  for (const Node* node :
       tree.find_all([](const Node& n) { return CONTROL_ROLES.contains(n.role); })) {
    if (node->name.empty()) {
      unnamed.push_back(node->role + " " + node->attribute("id"));
    } else {
      names.insert(node->name);
    }
  }
  return unnamed;
}

// Every progress bar in the tree.
std::vector<Reading> progress_bars(const Node& tree) {
  std::vector<Reading> bars;
  for (const Node* node : tree.find_all(named("progress bar"))) {
    bars.push_back(
        {node->name, node->value.value_or(-1), node->attribute("valuetext"), node->busy});
  }
  return bars;
}

std::string describe(const std::vector<Reading>& readings) {
  std::string text;
  for (const auto& r : readings) {
    text += r.name + " | " + std::to_string(r.value) + " | " + r.value_text +
            (r.busy ? " | busy" : "") + "\n";
  }
  return text;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (const auto& t : texts) text += "[" + t + "] ";
  return text;
}

std::string repro() {
  return "\nreproduce: ctest --test-dir $MAROVANE_BUILD_DIR -R AccessibilityTest "
         "--output-on-failure";
}

TEST_F(AccessibilityTest, AnInstallReadsFromTheNamedOptionsToTheReadableDoneScreen) {
  Node options = options_screen("Install");
  std::set<std::string> names;
  EXPECT_EQ(unnamed_controls(options, names), std::vector<std::string>{})
      << options.all_text() << repro();
  for (const char* name :
       {"Location", "Add Marovane to the Dock", "RU", "EN", "Version", "Cancel", "Install"}) {
    EXPECT_TRUE(names.contains(name)) << "no control named \"" << name << "\"" << repro();
  }
  EXPECT_NE(options.find(named("panel", "Language")), nullptr);

  ChildrenAddedRecorder recorder;
  press_named("push button", "Install");

  // The install screen read over and over until the done screen shows.
  std::vector<Reading> readings;
  bool done = false;
  size_t several_bars = 0;
  Node tree;
  for (const auto deadline = Clock::now() + 120s; !done && Clock::now() < deadline;) {
    pump(100ms);
    tree = read_tree(app_.get());
    done = tree.find(named("heading", "Marovane installed")) != nullptr;
    if (tree.find(named("heading", "Installing Marovane")) == nullptr) continue;
    // While a screen comes or goes its tree may be read before its bar is in
    // it or after it left; never may there be two.
    const auto bars = progress_bars(tree);
    if (bars.size() > 1) ++several_bars;
    if (bars.size() != 1) continue;
    // A bar that went away while it was read (the done screen replacing it)
    // leaves no value and no value text.
    if (bars.front().value >= 0 || !bars.front().value_text.empty())
      readings.push_back(bars.front());
  }
  ASSERT_TRUE(done) << "the done screen never showed\n" << tree.all_text() << repro();
  EXPECT_EQ(several_bars, 0u) << "the install screen had several progress bars";

  // The bar is never busy, and says how much of how much while the package
  // downloads (the total is known from the first bytes on), else the
  // percentage. Each reading asks for the name, the value and the value text
  // one after the other, so one taken during a redraw may mix two drawings:
  // what grows is checked across readings, never within one.
  static const std::regex AMOUNT(R"((\d+) of (\d+) MB)");
  static const std::regex PERCENTAGE(R"(\d+(\.\d)?%)");
  std::vector<Reading> amounts;
  std::set<std::string> totals;
  for (const Reading& r : readings) {
    EXPECT_FALSE(r.busy) << describe(readings);
    std::smatch parts;
    if (std::regex_match(r.value_text, parts, AMOUNT)) {
      amounts.push_back(r);
      totals.insert(parts[2]);
    } else {
      EXPECT_TRUE(std::regex_match(r.value_text, PERCENTAGE)) << describe(readings);
    }
  }
  ASSERT_GE(amounts.size(), 2u) << describe(readings);
  EXPECT_EQ(totals.size(), 1u) << describe(readings);
  const auto received = [](const Reading& r) {
    return std::stol(r.value_text.substr(0, r.value_text.find(' ')));
  };
  for (size_t i = 1; i < amounts.size(); ++i) {
    EXPECT_GE(amounts[i].value, amounts[i - 1].value) << describe(readings);
    EXPECT_GE(received(amounts[i]), received(amounts[i - 1])) << describe(readings);
  }
  EXPECT_GT(amounts.back().value, amounts.front().value) << describe(readings);
  EXPECT_GT(received(amounts.back()), received(amounts.front())) << describe(readings);
  EXPECT_TRUE(amounts.front().name.starts_with("Downloading Marovane")) << describe(readings);

  // The done screen's status reads where Marovane went.
  const std::string folder = (host_->home() / "Applications").string();
  const Node* status = tree.find([&folder](const Node& n) {
    return n.role == "status bar" && n.all_text().find(folder) != std::string::npos;
  });
  ASSERT_NE(status, nullptr) << tree.all_text();
  EXPECT_NE(status->all_text().find("Installed in"), std::string::npos) << status->all_text();

  // The one polite region spoke the phase first and the end last.
  const auto said = recorder.texts_added_to("installer-announcer");
  ASSERT_GE(said.size(), 2u) << joined(said);
  EXPECT_EQ(said.front(), "Downloading…") << joined(said);
  EXPECT_EQ(said.back(), "Marovane installed.") << joined(said);
  for (const auto& added : recorder.added()) {
    if (added.parent_id == "installer-announcer") {
      EXPECT_EQ(added.parent_live, "polite");
    }
  }
  EXPECT_EQ(tree.find_all([](const Node& n) { return n.attribute("id") == "installer-announcer"; })
                .size(),
            1u);
}

TEST_F(AccessibilityTest, TheRussianPageReadsInRussianThroughACancelledInstall) {
  options_screen("Install");
  press_named("toggle button", "RU");
  Node options = options_screen("Установить");
  std::set<std::string> names;
  EXPECT_EQ(unnamed_controls(options, names), std::vector<std::string>{})
      << options.all_text() << repro();
  for (const char* name :
       {"Расположение", "Добавить Marovane в Dock", "Версия", "Отмена", "Установить"}) {
    EXPECT_TRUE(names.contains(name)) << "no control named \"" << name << "\"" << repro();
  }
  for (const char* name :
       {"Location", "Add Marovane to the Dock", "Version", "Cancel", "Install"}) {
    EXPECT_FALSE(names.contains(name)) << "a control is still named \"" << name << "\"";
  }
  EXPECT_NE(options.find(named("panel", "Язык")), nullptr);

  ChildrenAddedRecorder recorder;
  press_named("push button", "Установить");
  static const std::regex AMOUNT(R"([1-9]\d* из \d+ МБ)");
  Node tree = wait_tree([](const Node& t) {
    const auto bars = progress_bars(t);
    return bars.size() == 1 && std::regex_match(bars.front().value_text, AMOUNT);
  });
  const auto bars = progress_bars(tree);
  ASSERT_EQ(bars.size(), 1u) << describe(bars);
  ASSERT_TRUE(std::regex_match(bars.front().value_text, AMOUNT)) << describe(bars) << repro();
  EXPECT_TRUE(bars.front().name.starts_with("Загрузка Marovane")) << describe(bars);

  press_named("push button", "Отмена");
  tree = wait_tree([](const Node& t) { return t.find(named("notification")) != nullptr; });
  const Node* alert = tree.find(named("notification"));
  ASSERT_NE(alert, nullptr) << tree.all_text() << repro();
  // The alert's title is a heading, and nothing in the alert has no role.
  EXPECT_NE(alert->find(named("heading", "Установка отменена.")), nullptr) << alert->all_text();
  EXPECT_EQ(alert->find(named("unknown")), nullptr) << alert->all_text();

  pump(500ms);
  const auto said = recorder.texts_added_to("installer-announcer");
  ASSERT_GE(said.size(), 2u) << joined(said);
  EXPECT_EQ(said.front(), "Загрузка…") << joined(said);
  EXPECT_EQ(said.back(), "Установка не завершена.") << joined(said);
}

}  // namespace
