#pragma once

#include <span>
#include <string>
#include <string_view>

namespace marovane {

// Lowercase hexadecimal text, two digits per byte, no separators.
std::string hex_lower(std::span<const unsigned char> bytes);
std::string hex_lower(std::string_view bytes);

}  // namespace marovane
