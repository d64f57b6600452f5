/*
 * Hashes the bytes in one libsodium call and spells out the digest.
 */
#include "record/sha256.h"

#include <sodium.h>

#include <array>
#include <cstdio>

namespace record {

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
    std::string hex;
    for (unsigned char byte : digest) {
        // Two digits and the closing zero; %02x keeps leading zeros, so 0x0A gives "0a".
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

}  // namespace record
