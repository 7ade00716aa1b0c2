// The byte form that the release server signs: canonical JSON.
//
// Compact JSON with the members of every object in ascending order of the
// UTF-8 bytes of their names, every character outside printable ASCII written
// as \u escapes of its UTF-16 code units (lowercase hex; \b \t \n \f \r and
// \" \\ as short escapes), integers in decimal, and no floating-point numbers
// at all. The output holds only the bytes 0x20 to 0x7E.
//
// Both functions are pure and may be called from any thread.
#pragma once

#include <string>

#include "core/json_text.hpp"
#include "core/result.hpp"

namespace marovane {

// The canonical form of any JSON value. Fails, whatever the depth at which it
// occurs, with "a signed answer carries a floating-point number" when the value
// holds a floating-point number. For values from read_json that is the only
// failure; a value built in code that holds a binary or discarded element fails
// with "a signed answer carries a value that is not JSON". Strings built in
// code that are not valid UTF-8 have each bad byte written as \ufffd.
//
// The writer keeps its own stack instead of recursing, so a value nested to any
// depth costs heap, not call stack (read_json already stops at MAX_JSON_DEPTH).
Result<std::string> canonical_json(const Json& value);

// What the signature covers: the canonical form of the answer object without
// its top-level members "signature", "sig_alg" and "sig_version" (members of
// those names inside nested objects stay). Fails as canonical_json does, and
// with "the answer is not an object" when the answer is not an object.
Result<std::string> signed_form(const Json& answer);

}  // namespace marovane
