/*
 * Decodes the master key and the prime from their build-setting hex texts during compilation, so
 * the accessors only hand out pointers to finished arrays that last as long as the program.
 */
#include "crypto/group.h"

#include <array>

#include "platform/bytes.h"
#include "wom_settings.h"

namespace {

// A throw cannot be part of a constant expression, so a character that is no hex digit stops the
// build.
constexpr uint8_t nibble(char c) {
    return hex_digit_value(c) >= 0 ? uint8_t(hex_digit_value(c))
                                   : throw "not a hex digit in a build setting";
}

template <std::size_t N>
constexpr std::array<uint8_t, N> decode(const char (&hex)[2 * N + 1]) {
    std::array<uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = uint8_t(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    }
    return out;
}

// The extra 1 is the literal's terminating null: 16 bytes need 32 digits, hence a size of 33.
static_assert(sizeof(WOM_QVCRYPT2_MASTER_KEY_HEX) == 2 * kMasterKeyLength + 1,
              "the master key setting must be 16 bytes of hex");
static_assert(sizeof(WOM_DH_PRIME_HEX) == 2 * kDhPrimeLength + 1,
              "the prime setting must be 98 bytes of hex");
static_assert(WOM_DH_GENERATOR > 1 && WOM_DH_GENERATOR < 256, "the generator is one byte");

constexpr auto kMasterKey = decode<kMasterKeyLength>(WOM_QVCRYPT2_MASTER_KEY_HEX);
constexpr auto kPrime = decode<kDhPrimeLength>(WOM_DH_PRIME_HEX);

}  // namespace

const uint8_t* crypt_master_key() {
    return kMasterKey.data();
}
const uint8_t* dh_prime() {
    return kPrime.data();
}
uint8_t dh_generator() {
    return WOM_DH_GENERATOR;
}
