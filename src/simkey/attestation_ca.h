#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simkey/sim_crypto.h"

namespace tolvane::simkey {

// The demo attestation hierarchy: a self-signed root and the attestation certificate it issued
// for one AAGUID. Generated on first use and kept for the life of the process, so no private key
// ever sits in the source.
struct AttestationChain {
  std::vector<uint8_t> rootDer;
  std::vector<uint8_t> certificateDer;
  EcKeyPair attestationKey;
};

// The chain for `aaguid` (one per AAGUID asked for); null when generation failed.
std::shared_ptr<const AttestationChain> GetAttestationChain(const std::array<uint8_t, 16>& aaguid);

// A certificate for a fresh key, signed by that key, with any subject and issuer names (they
// need not match): for seeds and tests that want name texts the demo chain never carries.
// Empty when generation failed.
std::vector<uint8_t> IssueSelfSignedCertificate(const std::string& subject,
                                                const std::string& issuer);

}  // namespace tolvane::simkey
