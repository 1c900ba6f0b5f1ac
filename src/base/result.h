#pragma once
// The outcome of a step that can fail in an expected way: a value, or the
// text that says why there is none. Unexpected faults stay exceptions.
//
//   Result<std::string> fetch(...) {
//       if (...) return Error{"HTTP Error 404: Not Found"};
//       return body;
//   }

#include <string>
#include <utility>
#include <variant>

namespace plotwell {

// Why a step failed, for the callers that act on it.
enum class ErrorKind {
    Plain,       // the input or the system refused: the same step fails again
    Interrupted, // the helper doing the step ended before it answered: the
                 // step says nothing about its input and may succeed again
};

// The failure side of a Result.
struct Error {
    std::string text;
    ErrorKind kind = ErrorKind::Plain;
};

template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Why there is no value; empty when ok().
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(state_).text;
    }
    ErrorKind error_kind() const { return ok() ? ErrorKind::Plain : std::get<1>(state_).kind; }

private:
    std::variant<T, Error> state_;
};

// A step that yields nothing but can fail.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : failed_(true), error_(std::move(error.text)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

private:
    bool failed_ = false;
    std::string error_;
};

} // namespace plotwell
