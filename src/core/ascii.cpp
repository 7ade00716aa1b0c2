#include "core/ascii.hpp"

#include <algorithm>

namespace marovane {

std::string ascii_lowercase(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower);
  return lowered;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // The four-iterator form compares the lengths too; std::ranges::equal would
  // do the same but is missing from the libc++ of the oldest supported Xcode.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace marovane
