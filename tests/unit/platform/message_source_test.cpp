#include "platform/message_source.hpp"

#include <gtest/gtest.h>

namespace marovane::platform {
namespace {

constexpr std::string_view START = "marovane://localhost/index.html";

TEST(MessageSource, OnlyTheStartPagesOriginInTheMainFrameIsHeard) {
  const struct {
    bool main_frame;
    std::string origin;
    bool accepted;
  } cases[] = {
      {true, url_origin("marovane://localhost/index.html"), true},
      {true, url_origin("MAROVANE://LocalHost/other.html?x#y"), true},
      {true, origin_text("marovane", "localhost", 0), true},
      {false, origin_text("marovane", "localhost", 0), false},  // a frame inside the page
      {true, origin_text("marovane", "localhost", 8080), false},
      {true, origin_text("marovane", "evil", 0), false},
      {true, origin_text("https", "localhost", 0), false},
      {true, url_origin("marovane://user@localhost/"), false},
      {true, url_origin("about:blank"), false},
      {true, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accepts_page_message({c.main_frame, c.origin}, START), c.accepted)
        << c.origin << (c.main_frame ? " main frame" : " subframe");
  }
  EXPECT_FALSE(accepts_page_message({true, ""}, "not a url"));
}

}  // namespace
}  // namespace marovane::platform
