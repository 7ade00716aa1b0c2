// A value or a failure text: how failures travel between units. (std::expected
// would do, but the fuzzing build uses a compiler whose library lacks it.)
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace marovane {

// The failure side of a Result: one text, worded for whoever reports it.
struct Failure {
  std::string text;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    assert(has_value());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(has_value());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const {
    assert(!has_value());
    return std::get<1>(state_).text;
  }

 private:
  std::variant<T, Failure> state_;
};

// Success without a value.
struct Ok {};
using Status = Result<Ok>;

}  // namespace marovane
