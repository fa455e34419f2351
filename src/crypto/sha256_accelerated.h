#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tolvane::crypto {

// SHA-256 with the processor's SHA extensions (x86-64 SHA-NI), or nullopt where the processor
// (or the build's target) has none. For large public inputs, such as a metadata BLOB's signed
// text, which mbedTLS's portable code hashes at a tenth of the speed; the state is not wiped, so
// secrets stay with mbedTLS.
std::optional<std::array<uint8_t, 32>> Sha256Accelerated(std::span<const uint8_t> data);

}  // namespace tolvane::crypto
