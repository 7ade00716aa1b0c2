// The headless host as the page meets it: the launch context first, then one
// answer per message that deserves one, and the ways the process ends.
#include "headless_host.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace marovane::e2e {
namespace {

// Hands back null after recording the start error, so each test asserts on the result before it
// uses the host. EXPECT is used because the ASSERT macros return without a value, which a function
// with a result cannot do.
std::unique_ptr<HeadlessHost> start(HeadlessHostOptions options = {}) {
  auto host = HeadlessHost::start(std::move(options));
  EXPECT_TRUE(host) << host.error();
  return host ? std::move(*host) : nullptr;
}

// A log that cannot be opened reads as an empty string, so it fails the comparison with the
// expected text and throws nothing. Call it after the host has ended, when no more lines can be
// added.
std::string log_of(const HeadlessHost& host) {
  std::ifstream file(host.home() / "Library/Logs/Marovane/installer.log");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(HeadlessHost, WritesTheLaunchContextFirstAndOneStartLine) {
  auto host = start();
  ASSERT_TRUE(host);
  const auto first = host->read_line();
  ASSERT_TRUE(first);
  const std::string prefix = "window.MAROVANE_INSTALLER = ";
  ASSERT_TRUE(first->starts_with(prefix)) << *first;
  ASSERT_TRUE(first->ends_with(";"));
  // What lies between the prefix and the closing semicolon must parse as JSON by itself; the extra
  // 1 taken off the length is that semicolon.
  const auto context = read_json(first->substr(prefix.size(), first->size() - prefix.size() - 1));
  ASSERT_TRUE(context);
  EXPECT_EQ((*context)["dir"], (host->home() / "Applications").string());
  EXPECT_EQ((*context)["requiredBytes"], 1610612736u);
  // End of input is what ends the host here, and the log is read only after the wait, when it is
  // complete.
  host->close_input();
  EXPECT_EQ(host->wait(), 0);
  const std::string log = log_of(*host);
  EXPECT_TRUE(log.starts_with("Marovane installer 1.5.13 (macos_arm64) \u2192 https://")) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(HeadlessHost, AnswersFolderMessagesAndDropsMalformedOnes) {
  auto host = start({.env = {{"MAROVANE_CHOSEN_FOLDER", "/tmp/Chosen/MAROVANE"}}});
  ASSERT_TRUE(host);
  const std::string missing = (host->home() / "Missing/Deeper").string();
  // Seven messages go out and three deserve an answer: the folder that does not exist, the empty
  // folder and the chooser. The type is matched by case ("Cancel" is dropped), and a string
  // holding the byte 0xff is not valid UTF-8, so that message is dropped as a whole.
  for (const std::string& message : std::vector<std::string>{
           "not json", "[1]", R"({"type":"Cancel"})",
           R"({"type":"diskSpace","dir":)" + Json(missing).dump() + "}",
           "{\"type\":\"diskSpace\",\"dir\":\"\xff\"}", R"({"type":"diskSpace","dir":""})",
           R"({"type":"chooseFolder","dir":"/tmp/x"})"}) {
    ASSERT_TRUE(host->send(message));
  }
  // The answers are read in the order the messages were sent. A folder that does not exist yet
  // still gets a number of free bytes, under the name the page asked about.
  const auto measured = host->read_event("folder");
  ASSERT_TRUE(measured);
  EXPECT_EQ((*measured)["dir"], missing);
  EXPECT_TRUE((*measured)["freeBytes"].is_number_unsigned());
  const auto empty = host->read_event("folder");
  ASSERT_TRUE(empty);
  // An empty folder name is answered, not dropped, with null in place of a number. The whole
  // object is compared, so an additional key would fail too.
  EXPECT_EQ(*empty, (Json{{"type", "folder"}, {"dir", ""}, {"freeBytes", nullptr}}));
  const auto chosen = host->read_event("folder");
  ASSERT_TRUE(chosen);
  // The answer carries the folder from the environment variable, not the "/tmp/x" sent in the
  // message.
  EXPECT_EQ((*chosen)["dir"], "/tmp/Chosen/MAROVANE");
  host->close_input();
  EXPECT_EQ(host->wait(), 0);
  // The launch context line plus three folder answers make 4.
  EXPECT_EQ(host->lines().size(), 4u) << "malformed messages must get no answer";
}

TEST(HeadlessHost, CancelledChooserAndCloseMessage) {
  auto host = start();
  ASSERT_TRUE(host);
  // No chosen folder is set in the environment here, so the chooser ends without a choice and
  // sends nothing to the page.
  ASSERT_TRUE(host->send(R"({"type":"chooseFolder","dir":"/tmp/x"})"));
  // A cancel with no install running is accepted quietly, as is its unknown extra field: neither
  // brings an answer.
  ASSERT_TRUE(host->send(R"({"type":"cancel","extra":1})"));
  ASSERT_TRUE(host->send(R"({"type":"close"})"));
  EXPECT_EQ(host->wait(), 0);  // without closing standard input
  EXPECT_EQ(host->lines().size(), 1u);
}

TEST(HeadlessHost, RefusesToStartWithADamagedKey) {
  auto host = start({.env = {{"MAROVANE_EMBEDDED_KEY_SHA256", std::string(64, '0')}}});
  // Starting the process succeeds even though the host refuses to run; the refusal shows in the
  // exit status, on standard error and in the silent standard output.
  ASSERT_TRUE(host);
  EXPECT_EQ(host->wait(), 1);
  EXPECT_FALSE(host->read_line(std::chrono::milliseconds(500)));
  EXPECT_EQ(host->stderr_text(),
            "This installer is damaged: embedded public key does not match its pinned SHA-256\n");
  // Not even the log's parent folder is made, so the key has to be checked before the log is
  // opened.
  EXPECT_FALSE(std::filesystem::exists(host->home() / "Library"));
}

TEST(HeadlessHost, RefusesToStartWithoutAKeyPin) {
  // An empty pin list would mean trusting any certificate authority's word.
  auto host = start({.env = {{"MAROVANE_SERVER_KEY_PINS", ""}}});
  ASSERT_TRUE(host);
  EXPECT_EQ(host->wait(), 1);
  // The text differs from that of the damaged key, which tells the two refusals apart when both
  // exit with status 1.
  EXPECT_EQ(host->stderr_text(), "This installer is damaged: malformed key pin list\n");
}

TEST(HeadlessHost, RunsWithoutALogWhenItsFolderIsBlocked) {
  // The path names a regular file, so no log folder can be created below it. The host must still
  // send its launch context, answer messages and end with status 0.
  auto host = start({.env = {{"HOME", "/proc/version"}}});
  ASSERT_TRUE(host);
  ASSERT_TRUE(host->read_line());
  ASSERT_TRUE(host->send(R"({"type":"diskSpace","dir":"/"})"));
  EXPECT_TRUE(host->read_event("folder"));
  host->close_input();
  EXPECT_EQ(host->wait(), 0);
}

}  // namespace
}  // namespace marovane::e2e
