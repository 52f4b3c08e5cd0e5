/*
 * Draws 128 bits from a generator seeded once, then overwrites six of them with the version and
 * variant.
 */
#include "common/Uuid.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace vantu::common {

std::string randomUUID() {
    static std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uint64_t high = bits(generator), low = bits(generator);
    // The third group now starts with 4.
    high = (high & ~0xF000ull) | 0x4000ull;
    // The top two bits become 10, so the fourth group starts with 8, 9, a or b.
    low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48);
    char text[37];
    std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%04llx-%012llx", static_cast<unsigned long long>(high >> 32),
                  static_cast<unsigned long long>((high >> 16) & 0xFFFF),
                  static_cast<unsigned long long>(high & 0xFFFF), static_cast<unsigned long long>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

}  // namespace vantu::common
