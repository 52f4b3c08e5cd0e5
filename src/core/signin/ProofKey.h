#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantu::signin {

// The one-time proof key of a sign-in attempt: the verifier stays in the process (it travels only
// in poll bodies), the challenge goes to the start request.
struct ProofKey {
    // 64 lowercase hexadecimal digits: 32 bytes from the system's secure random source.
    std::string verifier;
    // 64 lowercase hexadecimal digits: SHA-256 of the verifier's UTF-8 bytes.
    std::string challenge;
};

namespace ProofKeys {

// A fresh key; none when the secure random source fails (nothing is ever made up instead).
std::optional<ProofKey> make();

// SHA-256 of `verifier`'s bytes in lowercase hexadecimal (OpenSSL's EVP digest).
std::string challengeFor(std::string_view verifier);

}  // namespace ProofKeys
}  // namespace vantu::signin
