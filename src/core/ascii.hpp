// ASCII case: the installer compares names, hosts and digests byte by byte,
// never by the user's locale.
#pragma once

#include <string>
#include <string_view>

namespace marovane {

// 'A' to 'Z' as 'a' to 'z'; every other byte unchanged.
constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with ascii_lower applied to each byte.
std::string ascii_lowercase(std::string_view text);

// Whether the texts are equal once both are lower-cased.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace marovane
