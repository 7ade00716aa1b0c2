// Reading and writing JSON text. Every JSON text the installer reads (server
// answers, page messages) goes through read_json, and every JSON text it
// writes goes through write_json, so both follow one set of rules.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace marovane {

using Json = nlohmann::json;

// Deepest nesting of arrays and objects that read_json accepts. Server answers
// and page messages are a few levels deep; the limit keeps hostile input from
// costing unbounded recursion in the code that walks parsed values.
inline constexpr int MAX_JSON_DEPTH = 64;

// Parses the whole text as one JSON value; only white space may follow it.
// Numbers are told apart as the signature rules need: an integer literal
// without a minus sign is unsigned, one with a minus sign is signed, and
// anything with a fraction or exponent (or outside 64 bits) is floating point.
// "-0" is read as the floating-point negative zero. Of repeated member names the
// last is kept. Returns nothing for text that is not JSON, not UTF-8, or nested
// deeper than MAX_JSON_DEPTH. Never throws.
std::optional<Json> read_json(std::string_view text);

// The same, also returning nothing as soon as the text holds more than
// max_values values (every object, array, member value and element counts),
// so that a hostile text cannot cost much more memory than its own size. A
// text past a limit is refused before any value is built; both forms take
// time in proportion to the text.
std::optional<Json> read_json(std::string_view text, std::size_t max_values);

// Compact JSON: no white space, members of every object in ascending byte
// order of their names, integers in decimal, doubles in the shortest form that
// reads back the same ("100.0" for whole values), non-finite doubles as null,
// only the escapes RFC 8259 requires (\b \f \n \r \t, other control characters
// as \u00xx in lowercase, quotation mark and reverse solidus); "/" and
// non-ASCII characters as they are. Invalid UTF-8 in strings becomes U+FFFD.
std::string write_json(const Json& value);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view bytes);

}  // namespace marovane
