/*
 * Checks how a text from the page becomes a typed message. Text that is not one well-formed object
 * of a known type, or that is too long, gives no message at all. Once the type is known the
 * decoder is lenient: members of the wrong kind fall back to defaults and extra ones are ignored.
 */
#include "bridge/page_message.hpp"

#include <gtest/gtest.h>

namespace marovane {
namespace {

InstallRequest install_of(std::string_view text) {
  const auto message = decode_message(text);
  // ASSERT_ macros cannot be used in a function that returns a value, so failures are recorded and
  // an empty request is returned for the caller to go on with.
  EXPECT_TRUE(message) << text;
  if (!message || !std::holds_alternative<PageMessage::Install>(message->value)) {
    ADD_FAILURE() << "not an install message: " << text;
    return {};
  }
  return std::get<PageMessage::Install>(message->value).request;
}

TEST(DecodeMessage, DropsWhatIsNotAKnownMessageObject) {
  for (const char* text :
       {"", "[]", "null", "\"preflight\"", "{\"type\":\"preflight\"", "{\"type\":\"preflight\"} x",
        "{\"type\":\"Cancel\"}", "{\"type\":\"\"}", "{}", "{\"type\":7}",
        "{\"type\":\"cancel\xff\"}", "{\"type\":\"unknown\"}"}) {
    EXPECT_FALSE(decode_message(text)) << text;
  }
  // The type is valid here; the 10,000 nested arrays in an unused member are enough to have the
  // whole message dropped.
  const std::string deep =
      "{\"type\":\"cancel\",\"x\":" + std::string(10000, '[') + std::string(10000, ']') + "}";
  EXPECT_FALSE(decode_message(deep));

  // A message is read up to MAX_PAGE_MESSAGE_BYTES and dropped beyond.
  const std::string head = R"({"type":"diskSpace","dir":")";
  // The 2 leaves room for the closing quote and brace, so the text is exactly as long as the
  // limit.
  const std::string largest =
      head + std::string(MAX_PAGE_MESSAGE_BYTES - head.size() - 2, 'a') + "\"}";
  ASSERT_EQ(largest.size(), MAX_PAGE_MESSAGE_BYTES);
  EXPECT_TRUE(decode_message(largest));
  // A trailing space is valid JSON, so only the length can cause this refusal.
  EXPECT_FALSE(decode_message(largest + " "));
}

TEST(DecodeMessage, KnowsEveryTypeAndIgnoresExtraMembers) {
  // Each number is the position of the alternative in the message's variant, so reordering the
  // alternatives breaks this table. In the last case type is given twice and the later one wins.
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
  // A dir of the wrong kind is treated like a missing one, and the message is kept.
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
  // One shortcut option that is present but not a boolean clears all three: "dock":"yes" also
  // turns off the desktop shortcut that was asked for. A missing option is merely false and leaves
  // the others alone. A bad dir or version affects only itself, so "dir":7 still keeps dock and
  // version 1.5.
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

}  // namespace
}  // namespace marovane
