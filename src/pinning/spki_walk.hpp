// The walk from a certificate's DER to its SubjectPublicKeyInfo element.
//
// A minimal DER reader, not a certificate parser: it follows the outer
// SEQUENCE, the to-be-signed SEQUENCE inside it, skips an explicit version
// ([0], tag 0xA0) and takes element number 5 (serial 0, signature algorithm 1,
// issuer 2, validity 3, subject 4, key 5). Nothing else is checked. Pure; any
// thread.
#pragma once

#include <optional>
#include <span>

namespace marovane {

// The full encoding (tag, length bytes and contents) of the certificate's
// SubjectPublicKeyInfo, as a view into cert_der; nothing when the bytes do not
// walk: an element shorter than two bytes, a length of more than four bytes or
// running past the end, a wrong tag on the outer, to-be-signed or key element,
// or fewer than six elements.
std::optional<std::span<const unsigned char>> find_subject_public_key_info(
    std::span<const unsigned char> cert_der);

}  // namespace marovane
