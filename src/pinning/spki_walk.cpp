/*
 * Finds a certificate's public key by stepping over DER elements, without copying. read_element
 * measures one element and makes sure it fits in the bytes given; find_subject_public_key_info
 * uses it to open two nested sequences and then to pass over the fields before the key. The result
 * points into the caller's bytes, which must outlive it.
 */
#include "pinning/spki_walk.hpp"

#include <cstddef>
#include <cstdint>

namespace marovane {
namespace {

struct Element {
  unsigned char tag;
  std::size_t header;  // tag and length bytes
  std::size_t length;  // content bytes
  std::size_t size() const { return header + length; }
  std::span<const unsigned char> content(std::span<const unsigned char> at) const {
    return at.subspan(header, length);
  }
};

// One element at the start of bytes, which must hold it whole.
std::optional<Element> read_element(std::span<const unsigned char> bytes) {
  if (bytes.size() < 2) {
    return std::nullopt;
  }
  Element element{bytes[0], 2, bytes[1]};
  // Below 0x80 this byte is the length itself; otherwise its low seven bits say how many length
  // bytes follow. 30 82 01 0A gives count 2, header 4 and length 266. A plain 0x80 gives count 0
  // and is refused.
  if (bytes[1] >= 0x80) {
    const std::size_t count = bytes[1] & 0x7F;
    if (count < 1 || count > 4 || bytes.size() < 2 + count) {
      return std::nullopt;
    }
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < count; ++i) {
      length = (length << 8) | bytes[2 + i];
    }
    element.header = 2 + count;
    element.length = static_cast<std::size_t>(length);
  }
  // header <= bytes.size() here, so the subtraction cannot wrap.
  if (element.length > bytes.size() - element.header) {
    return std::nullopt;
  }
  return element;
}

}  // namespace

std::optional<std::span<const unsigned char>> find_subject_public_key_info(
    std::span<const unsigned char> cert_der) {
  const auto certificate = read_element(cert_der);
  if (!certificate || certificate->tag != 0x30) {
    return std::nullopt;
  }
  const auto certificate_content = certificate->content(cert_der);
  const auto to_be_signed = read_element(certificate_content);
  if (!to_be_signed || to_be_signed->tag != 0x30) {
    return std::nullopt;
  }
  auto rest = to_be_signed->content(certificate_content);
  int counted = 0;
  // An element takes at least two bytes, so rest shrinks on each pass and the loop ends at the key
  // or at a failed read.
  while (true) {
    const auto element = read_element(rest);
    if (!element) {
      return std::nullopt;
    }
    if (element->tag == 0xA0 && counted == 0) {
      // The explicit version, before any counted element: not counted.
    } else if (counted == 5) {
      if (element->tag != 0x30) {
        return std::nullopt;
      }
      return rest.first(element->size());
    } else {
      ++counted;
    }
    rest = rest.subspan(element->size());
  }
}

}  // namespace marovane
