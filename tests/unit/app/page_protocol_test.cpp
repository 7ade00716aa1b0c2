// The page protocol: every message decoded, every event built, and both
// checked against the contract's exact texts in tests/protocol/.
#include "app/page_protocol.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>

namespace marovane {
namespace {

// Decodes a text that should be an install message. On anything else it records a failure and
// returns a default request, so the remaining rows of the calling test still run. The fatal ASSERT
// macros cannot be used here because they need a function that returns void.
InstallRequest install_of(std::string_view text) {
  const auto message = decode_message(text);
  EXPECT_TRUE(message) << text;
  if (!message || !std::holds_alternative<PageMessage::Install>(message->value)) {
    ADD_FAILURE() << "not an install message: " << text;
    return {};
  }
  return std::get<PageMessage::Install>(message->value).request;
}

TEST(DecodeMessage, DropsWhatIsNotAKnownMessageObject) {
  // The rows cover an object that is not closed, text after the object, a type in the wrong case,
  // a type that is not a string and a byte that is not UTF-8. Each gives an empty result, not an
  // exception.
  for (const char* text :
       {"", "[]", "null", "\"preflight\"", "{\"type\":\"preflight\"", "{\"type\":\"preflight\"} x",
        "{\"type\":\"Cancel\"}", "{\"type\":\"\"}", "{}", "{\"type\":7}",
        "{\"type\":\"cancel\xff\"}", "{\"type\":\"unknown\"}"}) {
    EXPECT_FALSE(decode_message(text)) << text;
  }
  // Extra members are normally ignored, so without its 10000 nested arrays this would be an
  // ordinary cancel message.
  const std::string deep =
      "{\"type\":\"cancel\",\"x\":" + std::string(10000, '[') + std::string(10000, ']') + "}";
  EXPECT_FALSE(decode_message(deep));

  // A message is read up to MAX_PAGE_MESSAGE_BYTES and dropped beyond.
  const std::string head = R"({"type":"diskSpace","dir":")";
  // The 2 leaves room for the closing quote and brace, which makes the text exactly as long as the
  // limit.
  const std::string largest =
      head + std::string(MAX_PAGE_MESSAGE_BYTES - head.size() - 2, 'a') + "\"}";
  ASSERT_EQ(largest.size(), MAX_PAGE_MESSAGE_BYTES);
  EXPECT_TRUE(decode_message(largest));
  // Trailing white space is otherwise accepted, so the one extra byte is what gets this text
  // dropped.
  EXPECT_FALSE(decode_message(largest + " "));
}

TEST(DecodeMessage, KnowsEveryTypeAndIgnoresExtraMembers) {
  // The number is the position of the message's type in the PageMessage variant, so reordering the
  // alternatives means changing these rows. When a member is repeated the last one counts:
  // "diskSpace" followed by "close" decodes as close, index 6.
  const std::pair<const char*, std::size_t> cases[] = {
      {R"({"type":"preflight","x":1})", 0},
      {R"({"type":"diskSpace","dir":"/A"})", 1},
      {R"({"type":"chooseFolder","dir":"/A"})", 2},
      {R"({"type":"install"})", 3},
      {R"({"type":"cancel","extra":[1]})", 4},
      {R"({"type":"launch"})", 5},
      {" {\"type\":\"close\"}\n\t ", 6},
      {R"({"type":"diskSpace","type":"close"})", 6}};
  for (const auto& [text, index] : cases) {
    const auto message = decode_message(text);
    ASSERT_TRUE(message) << text;
    EXPECT_EQ(message->value.index(), index) << text;
  }
}

TEST(DecodeMessage, FolderMessagesDefaultTheirDirToEmpty) {
  // A missing dir and one of the wrong type are treated alike: the message is kept with an empty
  // folder.
  for (const char* text : {R"({"type":"diskSpace"})", R"({"type":"diskSpace","dir":5})"}) {
    const auto message = decode_message(text);
    ASSERT_TRUE(message);
    EXPECT_EQ(std::get<PageMessage::DiskSpace>(message->value).dir, "");
  }
}

TEST(DecodeMessage, BuildsTheInstallRequestWithDefaults) {
  struct Case {
    const char* text;
    bool desktop, start_menu, dock;
    std::optional<std::string> version;
    std::string dir;
  };
  // The three options stand or fall together: a "dock" of "yes" also turns off a valid
  // desktopShortcut, and a null startMenu also turns off dock. Other members fail alone, so a dir
  // of 7 becomes empty while dock and version "1.5" are kept. A version that is a number, has five
  // parts or contains a letter is left out, and the install message itself still decodes.
  const Case cases[] = {
      {R"({"type":"install","dir":"/A","desktopShortcut":true,"startMenu":false,"dock":true})",
       true,
       false,
       true,
       {},
       "/A"},
      {R"({"type":"install","dir":"/A","dock":"yes","desktopShortcut":true})",
       false,
       false,
       false,
       {},
       "/A"},
      {R"({"type":"install","dock":true,"dock":false})", false, false, false, {}, ""},
      {R"({"type":"install","dir":"/Applications"})", false, false, false, {}, "/Applications"},
      {R"({"type":"install","dir":7,"dock":true,"version":"1.5"})", false, false, true, "1.5", ""},
      {R"({"type":"install","version":"1.2.3.4.5"})", false, false, false, {}, ""},
      {R"({"type":"install","version":"1.2a"})", false, false, false, {}, ""},
      {R"({"type":"install","version":1.5})", false, false, false, {}, ""},
      {R"({"type":"install","startMenu":null,"dock":true})", false, false, false, {}, ""},
  };
  for (const Case& c : cases) {
    const InstallRequest request = install_of(c.text);
    EXPECT_EQ(request.options.desktop_shortcut, c.desktop) << c.text;
    EXPECT_EQ(request.options.start_menu, c.start_menu) << c.text;
    EXPECT_EQ(request.options.dock, c.dock) << c.text;
    EXPECT_EQ(request.version, c.version) << c.text;
    EXPECT_EQ(request.dir, c.dir) << c.text;
  }
}

TEST(PageEventScript, WritesCompactSortedJsonInTheCall) {
  // Members are sorted by name and no spaces are written. 3 of 8 bytes gives 37.5, a whole double
  // keeps its ".0", and NaN, which JSON cannot express, becomes null. In strings the quote, the
  // backslash and control characters below 0x20 are escaped, while the slash, 0x7f and non-ASCII
  // text pass through unchanged.
  const std::pair<Json, const char*> cases[] = {
      {installed_event("/Applications", "1.5.13"),
       R"(window.marovaneInstallerEvent({"dir":"/Applications","type":"installed","version":"1.5.13"}))"},
      {folder_event("/Applications", 1000000000),
       R"(window.marovaneInstallerEvent({"dir":"/Applications","freeBytes":1000000000,"type":"folder"}))"},
      {folder_event("", std::nullopt),
       R"(window.marovaneInstallerEvent({"dir":"","freeBytes":null,"type":"folder"}))"},
      {failed_event(FailureReason::Cancelled, ""),
       R"(window.marovaneInstallerEvent({"detail":"","reason":"cancelled","type":"failed"}))"},
      {download_progress_event(3, 8),
       R"(window.marovaneInstallerEvent({"downloaded":3,"pct":37.5,"phase":"download","total":8,"type":"progress"}))"},
      {copy_progress_event(100.0),
       R"(window.marovaneInstallerEvent({"pct":100.0,"phase":"install","type":"progress"}))"},
      {Json{{"type", "progress"}, {"pct", std::numeric_limits<double>::quiet_NaN()}},
       R"(window.marovaneInstallerEvent({"pct":null,"type":"progress"}))"},
      {failed_event(FailureReason::Install, "a\"b\\c/d\n\x01\x7f\u00e9\U0001F600"),
       "window.marovaneInstallerEvent({\"detail\":\"a\\\"b\\\\c/d\\n\\u0001\x7f\u00e9\U0001F600\","
       "\"reason\":\"install\",\"type\":\"failed\"})"},
  };
  for (const auto& [event, script] : cases) {
    EXPECT_EQ(page_event_script(event), script);
  }
}

TEST(PageEventWords, MatchThePageVocabulary) {
  // The pending download event carries no byte counts, so the page must accept a download phase
  // without "downloaded" and "total".
  const std::pair<Json, std::string> cases[] = {
      {verify_event(), R"({"pct":100,"phase":"verify","type":"progress"})"},
      {shortcuts_event(), R"({"pct":100,"phase":"shortcuts","type":"progress"})"},
      {download_pending_event(), R"({"pct":0,"phase":"download","type":"progress"})"},
      {failed_event(FailureReason::Disk, ""), R"({"detail":"","reason":"disk","type":"failed"})"},
      {failed_event(FailureReason::Download, "x"),
       R"({"detail":"x","reason":"download","type":"failed"})"},
  };
  for (const auto& [event, text] : cases) {
    EXPECT_EQ(write_json(event), text);
  }
}

TEST(PreflightEvents, both_forms) {
  // An empty release list is still written as [], so the page can rely on the member being there
  // on success.
  EXPECT_EQ(write_json(preflight_success_event({})),
            R"({"ok":true,"releases":[],"type":"preflight"})");
  EXPECT_EQ(write_json(preflight_failure_event(server_error_for_status(503))),
            R"({"ok":false,"reason":"server","status":503,"type":"preflight"})");
  EXPECT_EQ(write_json(preflight_failure_event(untrusted("malformed server_time"))),
            R"({"ok":false,"reason":"server","status":null,"type":"preflight"})");
  // Only some statuses reach the page: 503 is passed on with the reason "server", whereas 409
  // becomes "unavailable" with a null status. The member itself is present in both cases.
  EXPECT_EQ(write_json(preflight_failure_event(server_error_for_status(409))),
            R"({"ok":false,"reason":"unavailable","status":null,"type":"preflight"})");
}

// ---------------------------------------------------------------------------
// The contract: tests/protocol/ holds the page's messages and the native
// events as exact texts, one per file, read by the page's tests as well.

const std::filesystem::path PROTOCOL_DIR = MAROVANE_PROTOCOL_DIR;

// A file's text without its final newline; a file that is not one line
// ending in one newline fails the test.
std::string contract_text(const std::filesystem::path& file) {
  // Binary mode keeps line endings as they are on disk, so a stray carriage return is seen by the
  // check below.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string line = text.str();
  EXPECT_TRUE(line.ends_with('\n')) << file;
  // The test guards pop_back(), which must not be called on an empty string, as an empty file
  // would give.
  if (line.ends_with('\n')) line.pop_back();
  // One newline is already gone, so any left over means a second line or a blank one: "x\n\n"
  // arrives here as "x\n" and fails.
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << file << " is not one line";
  return line;
}

// Every "<name>.json" in the folder, by name.
std::map<std::string, std::string> contract_files(const std::string& folder) {
  // Directory entries come in no particular order; the map sorts them by name and so keeps the
  // order of checks stable.
  std::map<std::string, std::string> texts;
  for (const auto& entry : std::filesystem::directory_iterator(PROTOCOL_DIR / folder)) {
    // A file with another extension fails the test but is still read and listed under its stem.
    EXPECT_EQ(entry.path().extension(), ".json") << entry.path();
    texts[entry.path().stem().string()] = contract_text(entry.path());
  }
  return texts;
}

// A file without a row and a row without a file both fail.
template <typename Row>
void expect_same_names(const std::map<std::string, std::string>& files,
                       const std::map<std::string, Row>& rows) {
  // Comparing whole sets puts both lists of names in one failure message, instead of stopping at
  // the first difference.
  std::set<std::string> file_names, row_names;
  for (const auto& [name, text] : files) file_names.insert(name);
  for (const auto& [name, row] : rows) row_names.insert(name);
  EXPECT_EQ(file_names, row_names);
}

// A decoded message as one comparable line.
std::string describe(const PageMessage& message) {
  // There is one overload for each alternative, and std::visit does not compile if one is missing,
  // so a new message type has to be added here too.
  struct Describe {
    std::string operator()(const PageMessage::Preflight&) const { return "preflight"; }
    std::string operator()(const PageMessage::DiskSpace& m) const { return "diskSpace " + m.dir; }
    std::string operator()(const PageMessage::ChooseFolder& m) const {
      return "chooseFolder " + m.dir;
    }
    std::string operator()(const PageMessage::Install& m) const {
      const InstallRequest& r = m.request;
      // The flags print as 0 or 1 and a missing version as "-", for example "install /Applications
      // desktopShortcut=0 startMenu=0 dock=1 version=-".
      return "install " + r.dir + " desktopShortcut=" + std::to_string(r.options.desktop_shortcut) +
             " startMenu=" + std::to_string(r.options.start_menu) +
             " dock=" + std::to_string(r.options.dock) + " version=" + r.version.value_or("-");
    }
    std::string operator()(const PageMessage::Cancel&) const { return "cancel"; }
    std::string operator()(const PageMessage::Launch&) const { return "launch"; }
    std::string operator()(const PageMessage::Close&) const { return "close"; }
  };
  return std::visit(Describe{}, message.value);
}

TEST(PageProtocolContract, EveryMessageFileDecodesToItsMessage) {
  // The keys are the file names without ".json", so adding or renaming a file in the messages
  // folder requires the same change here.
  const std::map<std::string, PageMessage> rows = {
      {"preflight", {PageMessage::Preflight{}}},
      {"disk-space", {PageMessage::DiskSpace{"/Applications"}}},
      {"choose-folder", {PageMessage::ChooseFolder{"/Applications"}}},
      {"install",
       {PageMessage::Install{
           {.dir = "/Applications",
            .options = {.desktop_shortcut = false, .start_menu = false, .dock = true}}}}},
      {"install-version",
       {PageMessage::Install{
           {.dir = "/Applications",
            .options = {.desktop_shortcut = false, .start_menu = false, .dock = true},
            .version = "1.5.12"}}}},
      {"install-update", {PageMessage::Install{{.dir = "/Applications", .options = {}}}}},
      {"cancel", {PageMessage::Cancel{}}},
      {"launch", {PageMessage::Launch{}}},
      {"close", {PageMessage::Close{}}},
  };
  const auto files = contract_files("messages");
  expect_same_names(files, rows);
  for (const auto& [name, text] : files) {
    const auto row = rows.find(name);
    // The missing row has already been reported by expect_same_names(), so this only avoids
    // reading past the end of the map.
    if (row == rows.end()) continue;
    const std::optional<PageMessage> decoded = decode_message(text);
    ASSERT_TRUE(decoded) << name << ": " << text;
    // Both sides go through describe(), so a mismatch shows two readable lines. A field that
    // describe() leaves out would not be compared.
    EXPECT_EQ(describe(*decoded), describe(row->second)) << name << ": " << text;
  }
}

TEST(PageProtocolContract, EveryEventFileIsWhatItsBuilderWrites) {
  // The last release has a null date, so the contract also covers a release whose date is not
  // known.
  const std::vector<ReleaseInfo> releases = {
      {"1.5.13", Json("2025-03-04T10:00:00Z"), true},
      {"1.5.12", Json("2025-02-14T09:30:00Z"), false},
      {"1.5", Json(nullptr), false},
  };
  // Each event is made by the builder the application uses, with fixed arguments. For
  // "download-progress", 39,321,600 of 104,857,600 bytes is 0.375 of the total, so the file must
  // hold 37.5.
  const std::map<std::string, Json> rows = {
      {"preflight-ok", preflight_success_event(releases)},
      {"preflight-failed", preflight_failure_event(network_error())},
      {"preflight-failed-server", preflight_failure_event(server_error_for_status(503))},
      {"folder", folder_event("/Applications", 1'000'000'000)},
      {"folder-no-space-known", folder_event("/Applications", std::nullopt)},
      {"download-started", download_started_event(104'857'600, "1.5.13")},
      {"download-pending", download_pending_event()},
      {"download-progress", download_progress_event(39'321'600, 104'857'600)},
      {"verify", verify_event()},
      {"install", copy_progress_event(100.0)},
      {"shortcuts", shortcuts_event()},
      {"installed", installed_event("/Applications", "1.5.13")},
      {"failed-disk", failed_event(FailureReason::Disk, "")},
      {"failed-download", failed_event(FailureReason::Download, "SHA-256 mismatch")},
      {"failed-cancelled", failed_event(FailureReason::Cancelled, "")},
      {"failed-install",
       failed_event(FailureReason::Install, "the disk image does not contain Marovane.app")},
  };
  const auto files = contract_files("events");
  expect_same_names(files, rows);
  for (const auto& [name, text] : files) {
    if (const auto row = rows.find(name); row != rows.end()) {
      // The texts are compared without being parsed, so a space, a different member order or 100
      // in place of 100.0 in the file fails.
      EXPECT_EQ(text, write_json(row->second)) << name;
    }
  }
}

}  // namespace
}  // namespace marovane
