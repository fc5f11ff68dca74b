#pragma once
// The one shape in which a failure crosses a boundary: a value, or the
// reason it could not be had, in one line of words a user understands,
// to be said once by whoever started the operation. An operation that
// failed for several reasons at once (several files it could not write)
// gives one line for each.
#include <string>
#include <utility>
#include <variant>

namespace zed {

struct Failure {
  std::string message;
};

template <class T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}         // NOLINT: a value is a success
  Result(Failure failure) : v_(std::move(failure)) {}  // NOLINT: and a failure is not

  [[nodiscard]] bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Only when ok().
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  // Only when !ok().
  [[nodiscard]] const std::string& error() const { return std::get<1>(v_).message; }

 private:
  std::variant<T, Failure> v_;
};

// An operation that gives back nothing but its success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)), failed_(true) {}  // NOLINT

  [[nodiscard]] bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const std::string& error() const { return failure_.message; }

 private:
  Failure failure_;
  bool failed_ = false;
};

}  // namespace zed
