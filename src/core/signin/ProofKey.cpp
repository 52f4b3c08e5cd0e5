#include "signin/ProofKey.h"

#include <array>
#include <cstdint>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "common/Text.h"

namespace vantu::signin::ProofKeys {
namespace {

std::string lowercaseHex(const unsigned char* bytes, std::size_t size) {
    return common::Text::lowercaseHex(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

}  // namespace

std::optional<ProofKey> make() {
    std::array<unsigned char, 32> random{};
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) return std::nullopt;
    ProofKey key;
    key.verifier = lowercaseHex(random.data(), random.size());
    OPENSSL_cleanse(random.data(), random.size());
    key.challenge = challengeFor(key.verifier);
    if (key.challenge.empty()) return std::nullopt;
    return key;
}

std::string challengeFor(std::string_view verifier) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(verifier.data(), verifier.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) return {};
    return lowercaseHex(digest.data(), size);
}

}  // namespace vantu::signin::ProofKeys
