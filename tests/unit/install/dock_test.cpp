/*
 * Checks the two steps to a Dock entry: a path becomes a file URL, and the URL is placed in the
 * property list text.
 */
#include "install/dock.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace marovane {
namespace {

TEST(DockEntry, UrlIsPercentEncodedAsTheSystemWritesItAndTheEntryEscapesMarkup) {
  // Non-ASCII letters are encoded byte by byte in UTF-8, and a slash is added at the end because a
  // bundle is a folder.
  const std::pair<std::string, std::string> cases[] = {
      {"/Applications/Marovane.app", "file:///Applications/Marovane.app/"},
      {"/Applications/My Apps/Marovane.app", "file:///Applications/My%20Apps/Marovane.app/"},
      {"/Users/\xd0\x98\xd1\x8f/\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb3/Marovane.app",
       "file:///Users/%D0%98%D1%8F/%D0%9F%D1%80%D0%BE%D0%B3/Marovane.app/"},
      {"/a%b#c?d\"e/Marovane.app", "file:///a%25b%23c%3Fd%22e/Marovane.app/"},
      {"/k-._~!$&'()*+,;=:@/Marovane.app", "file:///k-._~!$&'()*+,;=:@/Marovane.app/"},
  };
  for (const auto& [path, url] : cases) {
    EXPECT_EQ(app_file_url(path), url) << path;
  }
  // The URL encoding leaves "&" as it is, so the entry has to escape it or the XML would be
  // malformed.
  EXPECT_EQ(dock_entry("file:///a&b<c>/Marovane.app/"),
            "<dict><key>tile-data</key><dict><key>file-data</key><dict><key>_CFURLString</key>"
            "<string>file:///a&amp;b&lt;c&gt;/Marovane.app/</string><key>_CFURLStringType</key>"
            "<integer>15</integer></dict></dict></dict>");
}

}  // namespace
}  // namespace marovane
