// Test helpers that make keys and signatures with the openssl command, so the
// verifier is checked against an implementation that is not ours.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace marovane::testing {

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs /usr/bin/openssl with the arguments (no shell) in `folder`; its output
// goes to folder/openssl.log. Fails the current test when it exits non-zero.
bool run_openssl(const std::filesystem::path& folder, const std::vector<std::string>& arguments);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Standard padded base64 on one line.
std::string base64_encode(std::string_view bytes);

// `message` signed with RSASSA-PSS, SHA-256, MGF1-SHA-256 and the salt length
// given as openssl spells it ("max", "32", ...), as base64 on one line.
std::string pss_sign(const std::filesystem::path& folder, const std::filesystem::path& private_key,
                     std::string_view message, std::string_view salt_length);

// The public key of a private key as a "PUBLIC KEY" PEM text, and the
// lowercase hex SHA-256 of its DER (the DER written by openssl).
struct PublicKey {
  std::string pem;
  std::string sha256;
};
PublicKey public_key_of(const std::filesystem::path& folder,
                        const std::filesystem::path& private_key);

// A "PUBLIC KEY" PEM text and its digest for an rsaEncryption
// SubjectPublicKeyInfo with the given modulus and exponent (hex digits, as
// openssl asn1parse -genconf takes them), whether or not they make a usable key.
PublicKey craft_rsa_public_key(const std::filesystem::path& folder, std::string_view modulus_hex,
                               std::string_view exponent_hex);

}  // namespace marovane::testing
