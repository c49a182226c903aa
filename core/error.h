// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// What went wrong when a file, a pipe or the sharing store was read or written, and the result of
// such a call: its value, or the error. Every loader and store of both programs answers so, and
// the error carries the sentence the user is shown, so that no caller words it again.
//
// Plain C++, no Qt: the command line's readers use it as the window's loaders do. Texts are UTF-8.
#pragma once

#include <cerrno>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace brx1 {

struct Error {
  enum class Kind {
    Missing,     // no file of that name
    NotAFile,    // a folder, a pipe, a device where a plain file was wanted
    Unreadable,  // opening or reading failed
    Unwritable,  // creating, writing or replacing failed
    Invalid,     // read, but not what was expected (too large, malformed)
    Cancelled,   // the user stopped it: nothing to tell them
  };

  Kind kind = Kind::Unreadable;
  std::string path;        // the file, store or stream concerned; may be empty
  std::error_code system;  // the system's error, when the system gave one (errno)
  std::string reason;      // the system's or a library's words ("Permission denied")
  std::string message;     // the whole sentence for the user; empty only when cancelled

  // An error of the system's: `reason` is its words for errno value `error`.
  static Error FromErrno(Kind kind, std::string path, int error) {
    Error failure{kind, std::move(path), {error, std::generic_category()}, {}, {}};
    failure.reason = failure.system.message();
    return failure;
  }
};

// The value of a call that has none but may fail.
struct Done {};

// A call's value, or why there is none.
template <typename T = Done>
class [[nodiscard]] Result {
 public:
  Result() requires std::is_same_v<T, Done>
  = default;
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace brx1
