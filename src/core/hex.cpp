/*
 * Writes bytes as hexadecimal text through a digit table; the text overload views its characters
 * as unsigned bytes first.
 */
#include "core/hex.hpp"

namespace marovane {

std::string hex_lower(std::span<const unsigned char> bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High half first: 0x3f gives "3", then "f".
    out.push_back(DIGITS[b >> 4]);
    out.push_back(DIGITS[b & 0x0f]);
  }
  return out;
}

std::string hex_lower(std::string_view bytes) {
  return hex_lower(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

}  // namespace marovane
