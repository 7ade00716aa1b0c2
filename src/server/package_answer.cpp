// The checks of the package a package answer names.
#include "server/package_answer.hpp"

#include <algorithm>
#include <cstdint>

#include "core/ascii.hpp"
#include "core/json_members.hpp"

namespace marovane {
namespace {

// Starts with a slash, so joined to a base address without a trailing one it also marks where the
// host or base path ends.
constexpr std::string_view DOWNLOAD_PATH = "/api/v1/installer/download/";
constexpr std::uint64_t MAX_PACKAGE_BYTES = 2'147'483'648;  // 2^31

const char* const NOT_FOR_THIS_PLATFORM = "the answer does not name a package for this platform";
const char* const MALFORMED_PACKAGE = "malformed package answer";
const char* const PACKAGE_FAILED_CHECKS = "the package answer failed its checks";
const char* const ANOTHER_VERSION = "the answer names another version than the one chosen";

// A missing member or one of another type counts as unequal.
bool is_string_equal(const Json& object, const char* name, std::string_view expected) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() &&
         found->get_ref<const std::string&>() == expected;
}

// Looks only at presence and types; the values are judged afterwards by passes_rules. Nothing is
// returned unless all five members are usable.
std::optional<Package> read_package(const Json& answer) {
  const std::string* version = string_member(answer, "version");
  const std::string* filename = string_member(answer, "filename");
  const std::string* sha256 = string_member(answer, "sha256");
  const std::string* download_url = string_member(answer, "download_url");
  const auto size = answer.find("size_bytes");
  if (!version || !filename || !sha256 || !download_url || size == answer.end()) {
    return std::nullopt;
  }
  std::uint64_t size_bytes = 0;
  // Unsigned values are read as such, so those above the signed range are not misread. A signed
  // value is taken only when it is not negative, and a fraction such as 5.0 is refused as no
  // integer.
  if (size->is_number_unsigned()) {
    size_bytes = size->get<std::uint64_t>();
  } else if (size->is_number_integer() && size->get<std::int64_t>() >= 0) {
    size_bytes = static_cast<std::uint64_t>(size->get<std::int64_t>());
  } else {
    return std::nullopt;
  }
  return Package{*version, *filename, size_bytes, *sha256, *download_url};
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Holds each member to its own rule, and one failure refuses the whole package. The package itself
// is left unchanged, so the file name keeps its original case.
bool passes_rules(const Package& package, std::string_view base_url) {
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  if (package.download_url.rfind(std::string(base_url) + std::string(DOWNLOAD_PATH), 0) != 0) {
    return false;
  }
  // Lower case is used for the comparison alone, so Marovane-2.DMG passes. Refusing separators,
  // colons and double dots keeps the name a single path component.
  const std::string name = ascii_lowercase(package.filename);
  if (name.rfind("marovane", 0) != 0 || name.size() < 4 ||
      name.compare(name.size() - 4, 4, ".dmg") != 0 || name.find("..") != std::string::npos ||
      name.find_first_of("/\\:") != std::string::npos) {
    return false;
  }
  if (package.sha256.size() != 64 ||
      !std::all_of(package.sha256.begin(), package.sha256.end(), is_hex_digit)) {
    return false;
  }
  // Both ends are allowed: 1 byte and exactly 2147483648 bytes pass, while 0 and 2147483649 do
  // not.
  if (package.size_bytes < 1 || package.size_bytes > MAX_PACKAGE_BYTES) {
    return false;
  }
  // The emptiness test is needed because all_of is true for an empty text.
  return !package.version.empty() &&
         std::all_of(package.version.begin(), package.version.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-';
         });
}

}  // namespace

Result<Package> read_package_answer(const Json& answer, std::string_view platform,
                                    std::string_view base_url,
                                    const std::optional<std::string>& chosen_version) {
  if (!is_string_equal(answer, "schema", AUTHORIZE_SCHEMA) ||
      !is_string_equal(answer, "platform", platform)) {
    return Failure{NOT_FOR_THIS_PLATFORM};
  }
  std::optional<Package> package = read_package(answer);
  if (!package) {
    return Failure{MALFORMED_PACKAGE};
  }
  if (!passes_rules(*package, base_url)) {
    return Failure{PACKAGE_FAILED_CHECKS};
  }
  // The versions are compared as exact text, so 1.0 and 1.0.0 count as different. Without a chosen
  // version, whichever one the answer names is accepted.
  if (chosen_version && package->version != *chosen_version) {
    return Failure{ANOTHER_VERSION};
  }
  return std::move(*package);
}

}  // namespace marovane
