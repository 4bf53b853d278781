// SPDX-License-Identifier: GPL-3.0-or-later
// A function's value, or why there is none.
//
// The layers of the tree report failures in one of two ways: the PC's
// modules (the platform, the files, the screens) with a pc::ErrorNumber,
// the modules above them (journal checks, studies, publication, the link,
// the command lines) with a text for the operator. A function with a value
// returns it in a Result; one without returns the bare ErrorNumber (marked
// [[nodiscard]]) or a Result<void, std::string>. Neither ever throws.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/errors.h"

namespace pc {

template <typename T, typename E = ErrorNumber>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<T, E>, "a value and an error of one type cannot be told apart");

 public:
  // Implicit both ways: a function returns its value or its error.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) { assert(!(*std::get_if<1>(&state_) == E{})); }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok() (checked by assert, never by an exception).
  T& value() & { return *Held(); }
  const T& value() const& { return *Held(); }
  T&& value() && { return std::move(*Held()); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

  // The error; E{} (kNoError, "") when ok(), so that
  // `if (auto err = r.error()) return err;` passes an error number on.
  E error() const { return ok() ? E{} : *std::get_if<1>(&state_); }

 private:
  T* Held() {
    assert(ok());
    return std::get_if<0>(&state_);
  }
  const T* Held() const {
    assert(ok());
    return std::get_if<0>(&state_);
  }
  std::variant<T, E> state_;
};

// Success, or the error.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)), failed_(true) { assert(!(error_ == E{})); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const { return error_; }

 private:
  E error_{};
  bool failed_ = false;
};

// A value, or a text saying why there is none.
template <typename T = void>
using TextResult = Result<T, std::string>;

}  // namespace pc
