/*
 * Outcome types for fallible operations: Result<T> holds either a value or one Failure message,
 * and Status holds success or one message. fail builds the Failure, which converts implicitly into
 * either type, so a function can return fail(...) directly.
 */
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace sorto {

// One user-facing message: a full sentence, shown as it is.
struct Failure {
  std::string message;
};

inline Failure fail(std::string_view message) { return Failure{std::string(message)}; }

// Either a value or exactly one user-facing message.
template <class T>
class [[nodiscard]] Result {
 public:
  // Implicit, so a function returning Result<T> can return a plain T or a Failure.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  // Called on an rvalue Result, this moves the value out instead of copying it.
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  const std::string& error() const {
    assert(!ok());
    return std::get<1>(state_).message;
  }

 private:
  std::variant<T, Failure> state_;
};

// Success, or exactly one user-facing message.
class [[nodiscard]] Status {
 public:
  Status() = default;
  // The default state is success with an empty message, so error() on success yields an empty
  // string.
  Status(Failure failure) : message_(std::move(failure.message)), failed_(true) {}

  static Status success() { return Status(); }
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return message_; }

 private:
  std::string message_;
  bool failed_ = false;
};

}  // namespace sorto
