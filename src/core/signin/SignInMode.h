#pragma once

#include <string_view>

namespace vantu::signin {

// Which page started the attempt: signing in to an existing account, or creating one.
enum class SignInMode { signIn, signUp };

// Sign-up exactly when the address's path is "/sign-up"; every other sign-in address
// ("/sign-in", "/signin-with-chatgpt", the provider's hosts) signs in.
SignInMode modeFor(std::string_view url);

// The start request's "mode" text: "sign-up" or "sign-in".
const char* modeText(SignInMode mode);

}  // namespace vantu::signin
