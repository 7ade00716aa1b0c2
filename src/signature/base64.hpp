// Strict base64 (RFC 4648 section 4 alphabet) as signatures are sent. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marovane {

// Decodes standard padded base64 and refuses everything else: a length that is
// not a multiple of four, "=" anywhere but as the last one or two characters
// of a final group that needs it, characters outside A-Z a-z 0-9 + /
// (white space and line breaks included), and non-zero pad bits in the last
// character before the padding. The empty text decodes to no bytes.
std::optional<std::string> decode_base64_strict(std::string_view text);

}  // namespace marovane
