// The server clock's time stamps: ISO 8601 date and time with a UTC offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace marovane {

// Seconds since 1970-01-01T00:00:00Z of a complete date and time in the
// extended calendar form with a numeric offset: YYYY-MM-DDThh:mm:ss, an
// optional fraction ("." or "," and one or more digits, dropped), then
// "+hh:mm", "-hh:mm", "+hh" or "-hh". The whole text must be of that form;
// dates and times are range-checked (leap years included; no leap second, no
// 24:00). "Z" is not read here: the caller replaces it by "+00:00" first.
// Pure; any thread.
std::optional<std::int64_t> parse_iso8601_seconds(std::string_view text);

}  // namespace marovane
