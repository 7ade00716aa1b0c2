/*
 * Looks up string members without throwing when they are missing or of another type.
 */
#include "core/json_members.hpp"

namespace marovane {

// The pointer refers into the object itself, so it must not outlive or survive changes to that
// member.
const std::string* string_member(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                     : nullptr;
}

std::string string_member_or_empty(const Json& object, const char* name) {
  const std::string* text = string_member(object, name);
  return text != nullptr ? *text : std::string();
}

}  // namespace marovane
