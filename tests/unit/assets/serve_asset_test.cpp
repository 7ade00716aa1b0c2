/*
 * Compares the asset table, and the URL lookup over it, with the page and icon files on disk. The
 * build passes the page list, the icon names and both folders in as macros, so a file that is
 * added or changed without reaching the table fails here. The tests fix the table's order, its
 * bytes and MIME types, which URLs find an entry, and the headers sent with a hit. Several of them
 * compare data pointers, because an answer has to point into the table instead of holding a copy.
 */
#include "bridge/assets/serve_asset.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/assets/asset_table.hpp"

namespace marovane {
namespace {

std::string read_file(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, which the byte for byte comparison relies on.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Splits on whitespace, so a name in either macro list must not contain a space.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// An unlisted suffix gives an empty type, which the table test rejects. A page file of a new kind
// therefore needs a line here as well as in the table.
std::string_view type_of(std::string_view path) {
  if (path.ends_with(".html")) return "text/html; charset=utf-8";
  if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (path.ends_with(".css")) return "text/css; charset=utf-8";
  return "";
}

TEST(ServeAsset, TableHoldsThePageFilesThenTheIconsWithTheirTypes) {
  const std::vector<std::string> pages = words(MAROVANE_TEST_PAGE_FILES);
  const std::vector<std::string> icons = words(MAROVANE_TEST_ICON_NAMES);
  // The count comes first and is fatal, since front() and back() are undefined on an empty list.
  ASSERT_EQ(icons.size(), 27u);
  ASSERT_EQ(icons.front(), "arrow-left");
  ASSERT_EQ(icons.back(), "x");
  auto table = asset_table();
  // Fatal, because the loops below index the table by the lengths of the two lists.
  ASSERT_EQ(table.size(), pages.size() + icons.size());
  EXPECT_EQ(table[0].path, "index.html");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(table[i].path, pages[i]);
    EXPECT_EQ(table[i].mime, type_of(pages[i])) << pages[i];
    // Without this check, a suffix unknown to both type_of and the table would pass as two equal
    // empty strings.
    EXPECT_NE(table[i].mime, "") << pages[i];
  }
  for (std::size_t i = 0; i < icons.size(); ++i) {
    // Icons follow the pages without a gap, so icon i sits at pages.size() + i.
    EXPECT_EQ(table[pages.size() + i].path, "assets/icons/" + icons[i] + ".svg");
  }
}

TEST(ServeAsset, EveryFileOfThePageIsServed) {
  // The icon list is read at build time and by the tests, never by the page.
  const std::filesystem::path web = MAROVANE_TEST_WEB_DIR;
  const std::filesystem::path icon_list = web / "ui" / "icons.json";
  std::vector<std::string> missing;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(web)) {
    if (!entry.is_regular_file() || entry.path() == icon_list) continue;
    // generic_string() joins with forward slashes, the form the table's paths and the URLs use.
    const std::string path = entry.path().lexically_relative(web).generic_string();
    if (serve_asset("marovane://localhost/" + path).status != 200) missing.push_back(path);
  }
  // Comparing the whole list with an empty one makes a failure print each path that was not
  // served.
  EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST(ServeAsset, BodiesAreTheFilesByteForByteServedFromTheTable) {
  for (const Asset& asset : asset_table()) {
    bool icon = asset.path.starts_with("assets/icons/");
    // The table's icon prefix does not exist in the icon folder, so it is cut off: "assets/icons/"
    // is 13 characters, and "assets/icons/x.svg" is read as "x.svg".
    std::string file =
        icon ? std::string(MAROVANE_TEST_ICON_DIR) + "/" + std::string(asset.path.substr(13))
             : std::string(MAROVANE_TEST_WEB_DIR) + "/" + std::string(asset.path);
    // The length is passed explicitly, so a zero byte in a body does not cut the comparison short.
    std::string body(reinterpret_cast<const char*>(asset.body.data()), asset.body.size());
    EXPECT_EQ(body, read_file(file)) << asset.path;
    if (icon) {
      EXPECT_TRUE(body.starts_with("<!-- @license lucide-static v1.38.0 - ISC -->")) << asset.path;
      EXPECT_EQ(asset.mime, "image/svg+xml");
    }
    // Served without copying: the answer points at the table's own bytes.
    AssetResponse response = serve_asset("marovane://localhost/" + std::string(asset.path));
    EXPECT_EQ(response.body.data(), asset.body.data()) << asset.path;
    EXPECT_EQ(response.body.size(), asset.body.size()) << asset.path;
  }
}

TEST(ServeAsset, LookupFindsOnlyExactPaths) {
  struct Case {
    std::string url;
    const char* expected;  // asset path, or nullptr for 404
  };
  // A hit survives dropping the scheme and host, whatever the host, then the query or fragment and
  // the leading slashes; if nothing is left, index.html is meant. The rest must equal a table path
  // exactly. Case is not folded, "%2e" is not decoded, "." and ".." are not resolved, and a
  // trailing slash or space is not trimmed, so each of those gives 404.
  const Case cases[] = {
      {"marovane://localhost/index.html", "index.html"},
      {"marovane://localhost/", "index.html"},
      {"marovane://localhost", "index.html"},
      {"marovane://localhost//index.html", "index.html"},
      {"marovane://localhost///", "index.html"},
      {"marovane://localhost/index.html?x=1", "index.html"},
      {"marovane://localhost/index.html#top", "index.html"},
      {"marovane://localhost?x=1", "index.html"},
      {"marovane://other-host/page/main.js", "page/main.js"},
      {"marovane://localhost/assets/icons/x.svg", "assets/icons/x.svg"},
      {"/", "index.html"},
      {"", "index.html"},
      {"//index.html", "index.html"},
      {"index.html?x=1", "index.html"},
      {"marovane://localhost/Index.html", nullptr},
      {"marovane://localhost/assets/icons/../icons/x.svg", nullptr},
      {"marovane://localhost/assets/icons/./x.svg", nullptr},
      {"marovane://localhost/assets/icons/x%2esvg", nullptr},
      {"marovane://localhost/index.html/", nullptr},
      {"marovane://localhost/assets/icons/", nullptr},
      {"marovane://localhost/assets/backgrounds/hills.webp", nullptr},
      {"marovane://localhost/index.htm", nullptr},
      {"marovane://localhost/index.html ", nullptr},
      {"Index.html", nullptr},
      {"assets/icons/../icons/x.svg", nullptr},
      {"assets/icons/x%2esvg", nullptr},
      {"index.html/", nullptr},
  };
  for (const Case& c : cases) {
    AssetResponse response = serve_asset(c.url);
    if (c.expected == nullptr) {
      // A miss is the bare status, without even the headers that each hit carries.
      EXPECT_EQ(response.status, 404) << c.url;
      EXPECT_TRUE(response.headers.empty()) << c.url;
      EXPECT_TRUE(response.body.empty()) << c.url;
      continue;
    }
    ASSERT_EQ(response.status, 200) << c.url;
    const Asset* match = nullptr;
    for (const Asset& asset : asset_table()) {
      if (asset.path == c.expected) match = &asset;
    }
    // Fatal, since match is dereferenced next; it stays null if a case names a path the table
    // lacks.
    ASSERT_NE(match, nullptr);
    // Equal pointers prove that this very entry was chosen, not another one with the same content.
    EXPECT_EQ(response.body.data(), match->body.data()) << c.url;
  }
}

TEST(ServeAsset, EverySuccessCarriesTheThreeHeadersInOrder) {
  for (const Asset& asset : asset_table()) {
    AssetResponse response = serve_asset("marovane://localhost/" + std::string(asset.path));
    ASSERT_EQ(response.status, 200);
    // Fatal, so that the indexing below stays within the list.
    ASSERT_EQ(response.headers.size(), 3u);
    EXPECT_EQ(response.headers[0].first, "Content-Type");
    EXPECT_EQ(response.headers[0].second, asset.mime);
    EXPECT_EQ(response.headers[1].first, "Content-Security-Policy");
    // Compared as one exact string, so any change to the policy, even in spacing or order, has to
    // be repeated here.
    EXPECT_EQ(response.headers[1].second,
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data:; connect-src 'none'; object-src 'none'; base-uri 'none'; "
              "form-action 'none'; frame-ancestors 'none'");
    EXPECT_EQ(response.headers[2].first, "X-Content-Type-Options");
    EXPECT_EQ(response.headers[2].second, "nosniff");
  }
}

}  // namespace
}  // namespace marovane
