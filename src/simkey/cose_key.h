#pragma once

#include <cstdint>

#include "cbor/cbor_writer.h"
#include "simkey/sim_crypto.h"

namespace tolvane::simkey {

// COSE algorithm identifiers the simulated key writes into its keys.
inline constexpr int32_t kCoseEs256 = -7;
inline constexpr int32_t kCoseEcdhEsHkdf256 = -25;

// A P-256 public key as a COSE_Key map (RFC 8152): kty EC2, `alg`, crv P-256, x and y.
void WriteCoseKey(cbor::CborWriter& writer, const EcKeyPair& key, int32_t alg);

}  // namespace tolvane::simkey
