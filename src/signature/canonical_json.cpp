#include "signature/canonical_json.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace marovane {
namespace {

constexpr std::string_view FLOAT_FAILURE = "a signed answer carries a floating-point number";
constexpr std::string_view NOT_JSON_FAILURE = "a signed answer carries a value that is not JSON";
constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_envelope_member(std::string_view name) {
  return name == "signature" || name == "sig_alg" || name == "sig_version";
}

void append_unit_escape(std::string& out, std::uint32_t unit) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  out += "\\u";
  out += DIGITS[(unit >> 12) & 0xF];
  out += DIGITS[(unit >> 8) & 0xF];
  out += DIGITS[(unit >> 4) & 0xF];
  out += DIGITS[unit & 0xF];
}

// Decodes one UTF-8 sequence at text[pos], advancing pos. An invalid sequence
// (bad lead or continuation byte, overlong form, surrogate, above U+10FFFF)
// yields U+FFFD and advances by one byte.
char32_t next_scalar(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t scalar = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, scalar = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, scalar = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, scalar = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return REPLACEMENT;
  }
  if (pos + length > text.size()) {
    ++pos;
    return REPLACEMENT;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return REPLACEMENT;
    }
    scalar = (scalar << 6) | (next & 0x3F);
  }
  if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
    ++pos;
    return REPLACEMENT;
  }
  pos += length;
  return scalar;
}

void append_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = next_scalar(text, pos);
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\b':
        out += "\\b";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\f':
        out += "\\f";
        break;
      case U'\r':
        out += "\\r";
        break;
      default:
        if (c >= 0x20 && c <= 0x7E) {
          out += static_cast<char>(c);
        } else if (c <= 0xFFFF) {
          append_unit_escape(out, c);
        } else {
          const std::uint32_t offset = c - 0x10000;
          append_unit_escape(out, 0xD800 + (offset >> 10));
          append_unit_escape(out, 0xDC00 + (offset & 0x3FF));
        }
    }
  }
  out += '"';
}

// One array or object being written: where its next element is, and whether
// an element was written already (for the separating comma).
struct Frame {
  const Json* container;
  Json::const_iterator next;
  bool first;
  bool skip_envelope;  // leave out the signature members (top level of signed_form)
};

// Writes a scalar, or opens an array or object and pushes its frame.
Status open_value(const Json& value, bool skip_envelope, std::string& out,
                  std::vector<Frame>& stack) {
  switch (value.type()) {
    case Json::value_t::null:
      out += "null";
      return Ok{};
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return Ok{};
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return Ok{};
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return Ok{};
    case Json::value_t::number_float:
      return Failure{std::string(FLOAT_FAILURE)};
    case Json::value_t::string:
      append_string(out, value.get_ref<const Json::string_t&>());
      return Ok{};
    case Json::value_t::array:
      out += '[';
      stack.push_back(Frame{&value, value.cbegin(), true, false});
      return Ok{};
    case Json::value_t::object:
      out += '{';
      stack.push_back(Frame{&value, value.cbegin(), true, skip_envelope});
      return Ok{};
    case Json::value_t::binary:
    case Json::value_t::discarded:
      break;
  }
  return Failure{std::string(NOT_JSON_FAILURE)};
}

// Objects are std::map<std::string, Json> ordered by std::less<std::string>,
// which compares through char_traits<char>, that is as unsigned bytes: walking
// an object in its own order is walking it in UTF-8 byte order of the names.
Result<std::string> write_canonical(const Json& value, bool skip_envelope) {
  std::string out;
  std::vector<Frame> stack;
  if (Status opened = open_value(value, skip_envelope, out, stack); !opened) {
    return Failure{opened.error()};
  }
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const bool is_object = frame.container->is_object();
    if (is_object && frame.skip_envelope) {
      while (frame.next != frame.container->cend() && is_envelope_member(frame.next.key())) {
        ++frame.next;
      }
    }
    if (frame.next == frame.container->cend()) {
      out += is_object ? '}' : ']';
      stack.pop_back();
      continue;
    }
    if (!frame.first) {
      out += ',';
    }
    frame.first = false;
    if (is_object) {
      append_string(out, frame.next.key());
      out += ':';
    }
    const Json& element = *frame.next;
    ++frame.next;
    // open_value may grow the stack, so `frame` is not used past this point.
    if (Status opened = open_value(element, false, out, stack); !opened) {
      return Failure{opened.error()};
    }
  }
  return out;
}

}  // namespace

Result<std::string> canonical_json(const Json& value) { return write_canonical(value, false); }

Result<std::string> signed_form(const Json& answer) {
  if (!answer.is_object()) {
    return Failure{"the answer is not an object"};
  }
  return write_canonical(answer, true);
}

}  // namespace marovane
