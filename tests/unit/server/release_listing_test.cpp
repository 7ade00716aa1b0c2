// What a downloads document offers: order, skips, duplicates and where each
// publication time is read from.
#include "server/release_listing.hpp"

#include <gtest/gtest.h>

namespace marovane {
namespace {

Json listed(const Json& document) {
  Json list = Json::array();
  for (const ReleaseInfo& release : releases_from_document(document, "macos_arm64")) {
    list.push_back(release.to_json());
  }
  return list;
}

TEST(ReleaseListing, documents_and_the_releases_they_offer) {
  struct Case {
    const char* name;
    const char* document;
    const char* releases;
  };
  const std::vector<Case> cases = {
      {"newest and previous, other platforms skipped",
       R"({"version":"3.0","published_at":"top","artifacts":{"macos_arm64":{"published_at":"a"}},
           "previous":[{"version":"2.9","published_at":"b","artifacts":{"macos_arm64":1}},
                       {"version":"2.8","artifacts":{"windows_x64":{}}}]})",
       R"([{"newest":true,"published_at":"a","version":"3.0"},
           {"newest":false,"published_at":"b","version":"2.9"}])"},
      {"repeats of the newest and of each other are left out",
       R"({"version":"3.0","artifacts":{"macos_arm64":{}},
           "previous":[{"version":"3.0","artifacts":{"macos_arm64":{}}},
                       {"version":"2.9","published_at":1,"artifacts":{"macos_arm64":{}}},
                       {"version":"2.9","published_at":2,"artifacts":{"macos_arm64":{}}}]})",
       R"([{"newest":true,"published_at":null,"version":"3.0"},
           {"newest":false,"published_at":null,"version":"2.9"}])"},
      {"newest without a package for this platform",
       R"({"version":"3.0","artifacts":{"windows_x64":{}},
           "previous":[{"version":"2.10.0","published_at":1700000000,
                        "artifacts":{"macos_arm64":null}}]})",
       R"([{"newest":false,"published_at":null,"version":"2.10.0"}])"},
      {"a published_at that is not a text is passed on as null",
       R"({"version":"3.0","artifacts":{"macos_arm64":{"published_at":{"x":[1,2]}}},
           "previous":[{"version":"2.9","published_at":true,"artifacts":{"macos_arm64":{}}},
                       {"version":"2.8","published_at":"2024-01-02","artifacts":{"macos_arm64":{}}}]})",
       R"([{"newest":true,"published_at":null,"version":"3.0"},
           {"newest":false,"published_at":null,"version":"2.9"},
           {"newest":false,"published_at":"2024-01-02","version":"2.8"}])"},
      {"published_at of an older release comes from the entry, not its artifact",
       R"({"previous":[{"version":"2.4","artifacts":{"macos_arm64":{"published_at":"x"}}}]})",
       R"([{"newest":false,"published_at":null,"version":"2.4"}])"},
      {"versions that are not release versions",
       R"({"version":3.0,"artifacts":{"macos_arm64":{}},
           "previous":[{"version":"2.4.1-beta","artifacts":{"macos_arm64":{}}},
                       {"version":"2","artifacts":{"macos_arm64":{}}},
                       {"version":"2.4.1.0.1","artifacts":{"macos_arm64":{}}},
                       {"version":"123456.1","artifacts":{"macos_arm64":{}}},
                       {"version":"2..4","artifacts":{"macos_arm64":{}}},
                       {"version":24,"artifacts":{"macos_arm64":{}}},
                       {"version":"02.4.1.0","artifacts":{"macos_arm64":{}}}]})",
       R"([{"newest":false,"published_at":null,"version":"02.4.1.0"}])"},
      {"malformed entries and artifacts",
       R"({"version":"3.0","artifacts":["macos_arm64"],
           "previous":[1,"2.9",null,{"version":"2.8"},{"version":"2.7","artifacts":"macos_arm64"},
                       {"version":"2.6","artifacts":{"macos_arm64":false}}]})",
       R"([{"newest":false,"published_at":null,"version":"2.6"}])"},
      {"previous that is not an array", R"({"previous":{"version":"2.9"}})", "[]"},
      {"not an object", R"([{"version":"3.0"}])", "[]"},
      {"null", "null", "[]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listed(Json::parse(c.document)), Json::parse(c.releases)) << c.name;
  }
}

}  // namespace
}  // namespace marovane
