#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tolvane::crypto {

inline constexpr size_t kKeyIdentifierSize = 20;

// RFC 5280 §4.2.1.2 method (1): SHA-1 of the subjectPublicKey BIT STRING's value, which is how
// FIDO metadata names a U2F attestation certificate's key.
std::array<uint8_t, kKeyIdentifierSize> KeyIdentifier(std::span<const uint8_t> publicKeyBits);

}  // namespace tolvane::crypto
