/*
 * Keeps either a value or an Error in one variant, so a caller asks ok() first and then reads only
 * the side that is held.
 */
#pragma once

#include <utility>
#include <variant>

#include "common/Error.h"

namespace vantu::common {

// The outcome of an operation that may fail.
template <typename T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    // std::get throws std::bad_variant_access when the Result holds the Error instead.
    const T& value() const { return std::get<T>(state_); }
    T& value() { return std::get<T>(state_); }
    const Error& error() const { return std::get<Error>(state_); }

private:
    std::variant<T, Error> state_;
};

struct Unit {};

}  // namespace vantu::common
