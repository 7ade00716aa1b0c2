#include "core/json_text.hpp"

#include <limits>

namespace marovane {
namespace {

struct TooDeep {};
struct TooMany {};

}  // namespace

std::optional<Json> read_json(std::string_view text) {
  return read_json(text, std::numeric_limits<std::size_t>::max());
}

std::optional<Json> read_json(std::string_view text, std::size_t max_values) {
  std::size_t values = 0;
  const Json::parser_callback_t callback = [&values, max_values](
                                               int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::value || event == Json::parse_event_t::object_start ||
        event == Json::parse_event_t::array_start) {
      if (++values > max_values) {
        throw TooMany{};
      }
    }
    if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) {
      if (depth >= MAX_JSON_DEPTH) {
        throw TooDeep{};
      }
    } else if (event == Json::parse_event_t::value && parsed.is_number_integer() &&
               !parsed.is_number_unsigned() && parsed.get<std::int64_t>() == 0) {
      // Only "-0" reads as a signed zero: literals without a sign are unsigned.
      parsed = -0.0;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true,
                       /*ignore_comments=*/false);
  } catch (const Json::exception&) {
    return std::nullopt;
  } catch (const TooDeep&) {
    return std::nullopt;
  } catch (const TooMany&) {
    return std::nullopt;
  }
}

std::string write_json(const Json& value) {
  // nlohmann's serializer already follows these rules: objects are std::maps
  // (byte order of names), doubles are written in the shortest round-trip form
  // with ".0" for whole values and null when not finite, and only the RFC 8259
  // escapes are used, \u00xx in lowercase, when ensure_ascii is off.
  return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

std::string repair_utf8(std::string_view bytes) {
  const std::string quoted =
      Json(std::string(bytes)).dump(-1, ' ', false, Json::error_handler_t::replace);
  return Json::parse(quoted).get<std::string>();
}

}  // namespace marovane
