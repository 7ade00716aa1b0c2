// Owning a file descriptor, and writing a whole buffer to one.
#pragma once

#include <string_view>
#include <utility>

#include "core/result.hpp"

namespace marovane {

// A file descriptor that closes itself; -1 owns nothing. Movable, not copyable.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Closes what it owns (close errors are not reported) and takes fd.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Writes all of data, retrying partial and interrupted writes. Fails with the
// system's description of the first other error; what was written stays.
Status write_all(int fd, std::string_view data);

}  // namespace marovane
