// A value or a failure: how failures travel between units. (std::expected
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

// A value of type T or a failure of type E.
template <typename T, typename E>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(E failure) : state_(std::in_place_index<1>, std::move(failure)) {}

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

  const E& error() const {
    assert(!has_value());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, E> state_;
};

// A value or a failure text.
template <typename T>
class [[nodiscard]] Result : public Expected<T, Failure> {
 public:
  using Expected<T, Failure>::Expected;
  const std::string& error() const { return Expected<T, Failure>::error().text; }
};

// Success without a value.
struct Ok {};
using Status = Result<Ok>;

}  // namespace marovane
