// The Dock entry: added once, only when asked for, the Dock restarted only
// after a successful write, the URL percent-encoded as the system writes it and
// safe inside the entry.
#include <gtest/gtest.h>

#include <sstream>

#include "install_support.hpp"

namespace marovane::e2e {
namespace {

// Returns one string per line of the stored list, in order. Comparing the result with a vector of
// one element therefore checks the entry's text and the absence of a duplicate at once.
std::vector<std::string> dock_entries(const std::filesystem::path& state) {
  std::vector<std::string> entries;
  std::istringstream text(file_text(state / "defaults/com.apple.dock/persistent-apps.array"));
  std::string line;
  while (std::getline(text, line)) entries.push_back(line);
  return entries;
}

// The URL is inserted as given, so the caller passes it already percent-encoded and with its
// markup characters escaped.
std::string entry_for(const std::string& url) {
  return "<dict><key>tile-data</key><dict><key>file-data</key><dict><key>_CFURLString</key>"
         "<string>" +
         url + "</string><key>_CFURLStringType</key><integer>15</integer></dict></dict></dict>";
}

// The stand-in prints the list as the real tool does: non-ASCII as \Uxxxx.
TEST_F(InstallTest, TwoInstallsIntoAFolderWithASpaceAndCyrillicLettersAddOneDockEntry) {
  // Both installs go through one host and into one folder; the second must recognise the entry
  // left by the first although the list is printed back in escaped form.
  auto host = start_host();
  ASSERT_TRUE(host);
  // "Мои программы": a space and Cyrillic letters.
  const std::filesystem::path dir =
      apps() /
      "\xd0\x9c\xd0\xbe\xd0\xb8 \xd0\xbf\xd1\x80\xd0\xbe\xd0\xb3\xd1\x80\xd0\xb0"
      "\xd0\xbc\xd0\xbc\xd1\x8b";
  ASSERT_EQ(install(*host, dir, true, "1.5.12").last()["type"], "installed");
  ASSERT_EQ(install(*host, dir, true, "1.5.13").last()["type"], "installed");
  // Each UTF-8 byte outside ASCII is encoded separately, so the first letter, bytes D0 9C, becomes
  // %D0%9C, and the space becomes %20. The URL ends in a slash because the bundle is a folder.
  EXPECT_EQ(dock_entries(state()),
            (std::vector<std::string>{entry_for(
                "file://" + apps().string() +
                "/%D0%9C%D0%BE%D0%B8%20%D0%BF%D1%80%D0%BE%D0%B3%D1%80%D0%B0%D0%BC%D0%BC%D1%8B"
                "/Marovane.app/")}));
  // One restart for two installs: the second wrote nothing, so it had no reason to restart the
  // Dock.
  EXPECT_EQ(calls("killall"), (std::vector<ToolCall>{{"killall", "Dock"}}));
  // Each comparison adds 0 or 1. Reads count only for the Dock's own domain, while a write to any
  // domain counts, so one write in total also shows that nothing else was written.
  std::size_t reads = 0, writes = 0;
  for (const ToolCall& call : calls("defaults")) {
    reads += call[1] == "read" && call[2] == "com.apple.dock";
    writes += call[1] == "write";
  }
  // Each install reads the list once, and only the first finds the entry missing and writes it.
  EXPECT_EQ(reads, 2u);
  EXPECT_EQ(writes, 1u);
}

TEST_F(InstallTest, MarkupCharactersInTheFolderStayInsideTheDockEntry) {
  auto host = start_host();
  ASSERT_TRUE(host);
  // The slash in "</string>" splits this into two nested folders, "a&b<" and "string><x>", which
  // is why a plain slash stays in the expected URL.
  const std::filesystem::path dir = apps() / "a&b</string><x>";
  ASSERT_EQ(install(*host, dir, true, "1.5.12").last()["type"], "installed");
  // Two encodings meet here. The angle brackets are percent-encoded as part of the URL; the
  // ampersand may stand in a URL path unencoded, so it is escaped for the markup instead, as
  // &amp;.
  const std::string url =
      "file://" + apps().string() + "/a&amp;b%3C/string%3E%3Cx%3E/Marovane.app/";
  EXPECT_EQ(dock_entries(state()), (std::vector<std::string>{entry_for(url)}));
}

TEST_F(InstallTest, WithoutTheDockOptionNoDockCommandRuns) {
  auto host = start_host();
  ASSERT_TRUE(host);
  ASSERT_EQ(install(*host, apps(), false, "1.5.12").last()["type"], "installed");
  // Neither a read nor a write may name the Dock's domain; calls for other domains are allowed.
  for (const ToolCall& call : calls("defaults")) EXPECT_NE(call[2], "com.apple.dock");
  EXPECT_TRUE(calls("killall").empty());
}

TEST_F(InstallTest, AFailedDockWriteDoesNotRestartTheDockNorFailTheInstall) {
  // Only the write is made to fail, so the install gets as far as trying to add the entry. The
  // application is in place regardless, and the page must still be told "installed".
  set_switch("fail", "defaults-write");
  auto host = start_host();
  ASSERT_TRUE(host);
  EXPECT_EQ(install(*host, apps(), true, "1.5.12").last()["type"], "installed");
  EXPECT_TRUE(dock_entries(state()).empty());
  EXPECT_TRUE(calls("killall").empty());
}

}  // namespace
}  // namespace marovane::e2e
