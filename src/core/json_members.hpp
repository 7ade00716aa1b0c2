// Reading members of a JSON object that may be missing or of another type.
#pragma once

#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace marovane {

// The member's text when the object has a string member of that name; null
// otherwise (a missing member, another type, or an object that is none).
const std::string* string_member(const Json& object, const char* name);

// The member's text, or the empty text where string_member gives null.
std::string string_member_or_empty(const Json& object, const char* name);

}  // namespace marovane
