/*
 * Runs the real openssl command in a scratch folder to make signatures and public keys for the
 * signature tests. Data passes between steps as files: an input is written, run_openssl works on
 * it with the folder as its working directory, and the result is read back. File names are fixed,
 * so a second call in the same folder overwrites the files of the first. A failed command is
 * recorded as a test failure inside run_openssl, which is why the helpers here ignore its result
 * and go on.
 */
#include "unit/signature/openssl_tool.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "child_process.hpp"
#include "core/hex.hpp"
#include "signature/sha256.hpp"

namespace marovane::testing {

TempFolder::TempFolder() {
  // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string of
  // our own.
  std::string pattern = (std::filesystem::temp_directory_path() / "marovane-sig-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The overload with an error code does not throw for a file system error, which would end the
  // program from a destructor.
  std::filesystem::remove_all(path_, ignored);
}

bool run_openssl(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
  const std::filesystem::path log = folder / "openssl.log";
  const auto run = e2e::run_to_end({.program = "/usr/bin/openssl",
                                    .args = arguments,
                                    .env = e2e::own_environment(),
                                    .stderr_file = log,
                                    .working_dir = folder});
  // An empty run has no status or output, only an error, so that is tested first here and again
  // when the message is put together.
  if (!run || run->status != 0) {
    std::string command = "/usr/bin/openssl ";
    for (const std::string& word : arguments) {
      command += word + " ";
    }
    ADD_FAILURE() << command << "failed in " << folder << ":\n"
                  << (run ? run->output + read_file(log) : run.error());
    return false;
  }
  return true;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Three bytes become four characters of six bits each. For "fo" the group is 0x666F00, which
  // splits into 25, 38, 60 and 0; the first three give "Zm8", and the last becomes "=" because
  // there is no third byte.
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += ALPHABET[(group >> 18) & 63];
    out += ALPHABET[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? ALPHABET[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? ALPHABET[group & 63] : '=';
  }
  return out;
}

std::string pss_sign(const std::filesystem::path& folder, const std::filesystem::path& private_key,
                     std::string_view message, std::string_view salt_length) {
  write_file(folder / "message.bin", message);
  run_openssl(folder, {"dgst", "-sha256", "-sign", private_key.string(), "-sigopt",
                       "rsa_padding_mode:pss", "-sigopt", "rsa_mgf1_md:sha256", "-sigopt",
                       "rsa_pss_saltlen:" + std::string(salt_length), "-out", "signature.bin",
                       "message.bin"});
  // The -A option keeps the base64 on one line, without the line breaks openssl puts in by
  // default.
  run_openssl(folder, {"base64", "-A", "-in", "signature.bin", "-out", "signature.b64"});
  return read_file(folder / "signature.b64");
}

namespace {

PublicKey public_key_from_der(const std::filesystem::path& folder, const std::string& der_file) {
  // Without -A the base64 is broken into lines and ends in a newline, so the closing PEM marker
  // added below starts on its own line.
  run_openssl(folder, {"base64", "-in", der_file, "-out", der_file + ".b64"});
  PublicKey key;
  key.pem = "-----BEGIN PUBLIC KEY-----\n" + read_file(folder / (der_file + ".b64")) +
            "-----END PUBLIC KEY-----\n";
  // The digest covers the raw DER bytes, not the PEM text around them.
  key.sha256 = hex_lower(sha256(read_file(folder / der_file)));
  return key;
}

}  // namespace

PublicKey public_key_of(const std::filesystem::path& folder,
                        const std::filesystem::path& private_key) {
  run_openssl(folder, {"pkey", "-in", private_key.string(), "-pubout", "-outform", "DER", "-out",
                       "pub.der"});
  return public_key_from_der(folder, "pub.der");
}

PublicKey craft_rsa_public_key(const std::filesystem::path& folder, std::string_view modulus_hex,
                               std::string_view exponent_hex) {
  // BITWRAP puts the inner sequence of modulus and exponent inside a BIT STRING, as a
  // SubjectPublicKeyInfo needs. The digits follow a literal 0x, so callers pass them without a
  // prefix.
  write_file(folder / "spki.cnf",
             "asn1=SEQUENCE:spki\n"
             "[spki]\nalgorithm=SEQUENCE:algorithm\nkey=BITWRAP,SEQUENCE:rsa\n"
             "[algorithm]\noid=OID:rsaEncryption\nparameters=NULL\n"
             "[rsa]\nn=INTEGER:0x" +
                 std::string(modulus_hex) + "\ne=INTEGER:0x" + std::string(exponent_hex) + "\n");
  run_openssl(folder, {"asn1parse", "-genconf", "spki.cnf", "-noout", "-out", "crafted.der"});
  return public_key_from_der(folder, "crafted.der");
}

}  // namespace marovane::testing
