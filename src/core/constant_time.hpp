#pragma once

#include <string_view>

namespace marovane {

// Equality of two byte strings that looks at every byte, whatever differs
// first; strings of different lengths are unequal at once (the length is not
// secret).
bool constant_time_eq(std::string_view a, std::string_view b);

}  // namespace marovane
