#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/Result.h"
#include "signin/SignInMode.h"

namespace vantu::signin {

// An accepted answer of the sign-in start request.
struct StartAnswer {
    // The attempt identifier exactly as received (a UUID in either case).
    std::string id;
    // Six characters from "0"-"9" and "A"-"F".
    std::string code;
    // The authorisation page, exactly as received.
    std::string url;
    // "expiresAt" in seconds since 1970, when it is a JSON number (a boolean is none).
    std::optional<double> expiresAt;
};

namespace StartAnswers {

// The answer when it is exactly as described, else none. Pure and total.
std::optional<StartAnswer> validate(const nlohmann::json& answer, SignInMode mode);

// The body decoded and validated: the JSON decoding error for a body that is not JSON,
// "Invalid sign-in response." (code 2) for one that fails validation.
common::Result<StartAnswer> read(std::string_view body, SignInMode mode);

// Canonical 8-4-4-4-12 hexadecimal form, upper or lower case.
bool isUUID(std::string_view text);
// Exactly six characters from "0"-"9" and "A"-"F".
bool isCode(std::string_view text);

}  // namespace StartAnswers
}  // namespace vantu::signin
