#include "core/json_text.hpp"

#include <cstdint>
#include <limits>

namespace marovane {
namespace {

// The first pass over a text: counts its values and the nesting of its
// containers without building anything, and stops at the first one past a
// limit. Notes whether a signed zero ("-0") was read, the one number the
// second pass reads differently from the signature rules.
class ValueCounter final : public nlohmann::json_sax<Json> {
 public:
  explicit ValueCounter(std::size_t max_values) : max_values_(max_values) {}

  bool has_signed_zero() const { return signed_zero_; }

  bool null() override { return count(); }
  bool boolean(bool) override { return count(); }
  bool number_integer(number_integer_t value) override {
    signed_zero_ = signed_zero_ || value == 0;
    return count();
  }
  bool number_unsigned(number_unsigned_t) override { return count(); }
  bool number_float(number_float_t, const string_t&) override { return count(); }
  bool string(string_t&) override { return count(); }
  bool binary(binary_t&) override { return count(); }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool count() { return ++values_ <= max_values_; }
  bool open() {
    if (depth_ >= MAX_JSON_DEPTH) {
      return false;
    }
    ++depth_;
    return count();
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t max_values_;
  std::size_t values_ = 0;
  int depth_ = 0;  // containers open around the current position
  bool signed_zero_ = false;
};

// Turns every signed integer zero into the floating-point negative zero.
// Literals without a sign read as unsigned, so only "-0" reads as a signed
// zero. The value is at most MAX_JSON_DEPTH deep.
void read_signed_zeros_as_floats(Json& value) {
  if (value.is_structured()) {
    for (Json& element : value) {
      read_signed_zeros_as_floats(element);
    }
  } else if (value.is_number_integer() && !value.is_number_unsigned() &&
             value.get<std::int64_t>() == 0) {
    value = -0.0;
  }
}

}  // namespace

std::optional<Json> read_json(std::string_view text) {
  return read_json(text, std::numeric_limits<std::size_t>::max());
}

std::optional<Json> read_json(std::string_view text, std::size_t max_values) {
  // Two passes, both linear in the text: the parser's callback form would
  // refuse past the limits in one pass, but it walks the enclosing container
  // at the end of every object, which costs quadratic time on a container of
  // many objects.
  ValueCounter counter(max_values);
  if (!Json::sax_parse(text.begin(), text.end(), &counter, nlohmann::detail::input_format_t::json,
                       /*strict=*/true, /*ignore_comments=*/false)) {
    return std::nullopt;
  }
  try {
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/true,
                             /*ignore_comments=*/false);
    if (counter.has_signed_zero()) {
      read_signed_zeros_as_floats(value);
    }
    return value;
  } catch (const Json::exception&) {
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
