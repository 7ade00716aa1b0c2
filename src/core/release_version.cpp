/*
 * Checks a version text in one pass without converting any number.
 */
#include "core/release_version.hpp"

namespace marovane {

bool is_release_version(std::string_view text) {
  int groups = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (++digits > 5) {
        return false;
      }
    } else if (c == '.') {
      if (digits == 0) {
        return false;
      }
      ++groups;
      digits = 0;
    } else {
      return false;
    }
  }
  if (digits == 0) {
    return false;
  }
  // No dot closes the last group, so "1.2.3" arrives here with groups at 2.
  ++groups;
  return groups >= 2 && groups <= 4;
}

}  // namespace marovane
