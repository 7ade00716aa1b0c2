#pragma once

#include <string_view>

namespace marovane {

// True when the text is two to four groups of one to five ASCII digits
// separated by "." (leading zeros allowed), and nothing else.
bool is_release_version(std::string_view text);

}  // namespace marovane
