// The certificates of the tests of the walk to the key and of the pin check.
#pragma once

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pinning/pinned_tls.hpp"

namespace marovane {

using Bytes = std::vector<unsigned char>;

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Certificates that configure made (make-certificates): a version 3
// certificate signed by a CA, the CA itself, and a version 1 self-signed
// certificate, each with the DER of its key as openssl writes it.
class Certificates : public ::testing::Test {
 protected:
  static std::filesystem::path dir() { return MAROVANE_TEST_CERTIFICATES; }
  static Bytes der(const std::string& name) { return read_file(dir() / (name + ".der")); }
  static Bytes spki(const std::string& name) { return read_file(dir() / (name + ".spki")); }
  static KeyPin pin_of(const Bytes& key) {
    KeyPin pin{};
    SHA256(key.data(), key.size(), pin.data());
    return pin;
  }
};

}  // namespace marovane
