// What a running install reports while it works, as typed values; the
// application decides how each one reaches the user.
#pragma once

#include <cstdint>
#include <string_view>

namespace marovane {

// Called on the install worker only, in the order an install goes through its
// steps. Implementations must not block for long: the install waits for each call.
class InstallProgress {
 public:
  virtual ~InstallProgress() = default;
  // The package is known and its download of `total` bytes starts.
  virtual void download_started(std::uint64_t total, std::string_view version) = 0;
  // `received` of the package's `total` bytes have arrived.
  virtual void downloaded(std::uint64_t received, std::uint64_t total) = 0;
  // The downloaded package has the announced length and digest.
  virtual void verified() = 0;
  // The copy into the install folder is at `pct` percent (0 to 100).
  virtual void copied(double pct) = 0;
  // The last step (the Dock entry, when asked for) is done.
  virtual void finished() = 0;
};

}  // namespace marovane
