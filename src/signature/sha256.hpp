// SHA-256 (FIPS 180-4): one-shot and streaming. Any thread; a Sha256 object
// belongs to one thread at a time.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string_view>

namespace marovane {

using Sha256Digest = std::array<unsigned char, 32>;

// The digest of the bytes.
Sha256Digest sha256(std::string_view bytes);
Sha256Digest sha256(std::span<const unsigned char> bytes);

// A digest fed piece by piece (a download as it arrives). After finish() the
// object starts over, as if new.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  void update(std::span<const unsigned char> bytes);
  Sha256Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace marovane
