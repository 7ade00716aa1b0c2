// The checks of a verified package answer, as a table over one good answer
// with one member changed (the paths through TLS and the signature stay in the
// end-to-end package request tests).
#include "server/package_answer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marovane {
namespace {

const std::string BASE = "https://127.0.0.1:8443";

Json good_answer() {
  return Json{{"schema", AUTHORIZE_SCHEMA},
              {"platform", "macos_arm64"},
              {"version", "1.6.0"},
              {"filename", "marovane-1.6.0.dmg"},
              {"size_bytes", 2000},
              {"sha256", std::string(64, 'a')},
              {"download_url", BASE + "/api/v1/installer/download/marovane-1.6.0.dmg"},
              {"nonce", std::string(48, '0')},
              {"server_time", "2026-01-01T00:00:00Z"}};
}

TEST(ReadPackageAnswer, AGoodAnswerGivesItsPackage) {
  const Result<Package> package = read_package_answer(good_answer(), "macos_arm64", BASE, {});
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->version, "1.6.0");
  EXPECT_EQ(package->filename, "marovane-1.6.0.dmg");
  EXPECT_EQ(package->size_bytes, 2000u);
  EXPECT_EQ(package->sha256, std::string(64, 'a'));
  EXPECT_EQ(package->download_url, BASE + "/api/v1/installer/download/marovane-1.6.0.dmg");
  EXPECT_TRUE(read_package_answer(good_answer(), "macos_arm64", BASE, "1.6.0"));
}

TEST(ReadPackageAnswer, EveryRefusalHasItsExactText) {
  const std::string platform = "the answer does not name a package for this platform";
  const std::string malformed = "malformed package answer";
  const std::string failed = "the package answer failed its checks";
  struct Case {
    Json set;  // members replaced in the good answer; null removes one
    std::optional<std::string> chosen;
    std::string expected;  // the error's text, or "ok"
  };
  const std::vector<Case> cases = {
      {{{"schema", nullptr}}, {}, platform},
      {{{"schema", "marovane-installer-authorize-v2"}}, {}, platform},
      {{{"platform", "windows_x64"}}, {}, platform},
      {{{"platform", nullptr}}, {}, platform},
      {{{"size_bytes", "2000"}}, {}, malformed},
      {{{"size_bytes", -1}}, {}, malformed},
      {{{"size_bytes", 2000.0}}, {}, malformed},
      {{{"size_bytes", nullptr}}, {}, malformed},
      {{{"sha256", nullptr}}, {}, malformed},
      {{{"version", 1.6}}, {}, malformed},
      {{{"filename", nullptr}}, {}, malformed},
      {{{"download_url", nullptr}}, {}, malformed},
      {{{"size_bytes", 0}}, {}, failed},
      {{{"size_bytes", 1}}, {}, "ok"},
      {{{"size_bytes", 2147483648u}}, {}, "ok"},
      {{{"size_bytes", 2147483649u}}, {}, failed},
      {{{"filename", "MAROVANE-1.6.0.DMG"}}, {}, "ok"},
      {{{"filename", "marovane-1.6.0.dmg.app"}}, {}, failed},
      {{{"filename", "marovane/../x.dmg"}}, {}, failed},
      {{{"filename", "marovane..dmg"}}, {}, failed},
      {{{"filename", "marovane\\x.dmg"}}, {}, failed},
      {{{"filename", "marovane:x.dmg"}}, {}, failed},
      {{{"filename", "other.dmg"}}, {}, failed},
      {{{"sha256", std::string(65, 'a')}}, {}, failed},
      {{{"sha256", std::string(63, 'a')}}, {}, failed},
      {{{"sha256", std::string(64, 'G')}}, {}, failed},
      {{{"sha256", std::string(64, 'F')}}, {}, "ok"},
      {{{"download_url", "https://LOCALHOST:8443/api/v1/installer/download/marovane-1.6.0.dmg"}},
       {},
       failed},
      {{{"download_url", BASE + "/elsewhere/marovane-1.6.0.dmg"}}, {}, failed},
      {{{"download_url", BASE + "0/api/v1/installer/download/marovane-1.6.0.dmg"}}, {}, failed},
      {{{"version", "1.6.0_rc"}}, {}, failed},
      {{{"version", ""}}, {}, failed},
      {{{"version", "1.6.0-beta"}}, {}, "ok"},
      {{{"version", "1.5.12-beta"}},
       "1.5.12",
       "the answer names another version than the one chosen"},
      // The checks run in order: the platform before the members, the members
      // before the rules.
      {{{"platform", "windows_x64"}, {"size_bytes", "2000"}}, {}, platform},
      {{{"sha256", nullptr}, {"size_bytes", 0}}, {}, malformed},
      {{{"size_bytes", 0}, {"version", "1.5.12"}}, "1.6.0", failed},
  };
  for (const Case& c : cases) {
    Json answer = good_answer();
    for (const auto& [name, value] : c.set.items()) {
      if (value.is_null()) {
        answer.erase(name);
      } else {
        answer[name] = value;
      }
    }
    const Result<Package> result = read_package_answer(answer, "macos_arm64", BASE, c.chosen);
    EXPECT_EQ(result ? std::string("ok") : result.error(), c.expected) << c.set.dump();
  }
}

}  // namespace
}  // namespace marovane
