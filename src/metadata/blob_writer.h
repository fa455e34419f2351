#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "crypto/drbg.h"
#include "crypto/p256.h"

namespace tolvane::metadata {

// A small signing hierarchy for metadata BLOBs made at run time: a self-signed root and a
// signer it issued, both P-256. For the demo and the tests; nothing of it is ever stored.
struct BlobSigner {
  crypto::EcKeyPair rootKey;
  std::vector<uint8_t> rootDer;
  crypto::EcKeyPair signerKey;
  std::vector<uint8_t> signerDer;
};

// The validity of the signer, YYYYMMDDhhmmss UTC; the root is valid from 2020 to 2049.
struct SignerValidity {
  std::string notBefore = "20240101000000";
  std::string notAfter = "20491231235959";
};

// A fresh hierarchy; nullopt when key generation or writing a certificate failed.
// With a `crlDistributionPoint` (a URL) the signer's certificate names where its issuer's CRL is.
std::optional<BlobSigner> MakeBlobSigner(crypto::Drbg& rng, const SignerValidity& validity = {},
                                         const std::string& crlDistributionPoint = {});

// The compact JWS of `payload` (JSON text) signed ES256 by the signer, with the x5c chain
// [signer] in its header. Empty on failure.
std::string SignBlob(const std::string& payload, const BlobSigner& signer, crypto::Drbg& rng);

// The JSON of a BLOB payload with one entry for a key: its AAGUID (16 bytes) or the key
// identifier of its U2F attestation certificate (20 bytes; either may be empty), its firmware
// version, and `attestationRootDer` as the entry's attestation root.
struct EntryDescription {
  std::vector<uint8_t> aaguid;
  std::vector<uint8_t> keyIdentifier;
  std::string description;
  uint32_t authenticatorVersion = 0;
  std::vector<uint8_t> attestationRootDer;
  std::string status = "FIDO_CERTIFIED_L1";
  std::string effectiveDate = "2024-03-01";
  std::string icon;  // a data: URL; none when empty
};
std::string MakePayload(uint64_t no, const std::string& nextUpdate,
                        const std::vector<EntryDescription>& entries);

// The demo's metadata: a BLOB listing the demo key, and the root it verifies to.
struct DemoMetadata {
  std::string blob;
  std::vector<uint8_t> rootDer;
};
// `attestationCertificateDer` is the demo key's attestation certificate (its key identifier goes
// into the entry for U2F), `attestationRootDer` the CA that issued it.
std::optional<DemoMetadata> MakeDemoMetadata(std::span<const uint8_t> aaguid,
                                             std::span<const uint8_t> attestationCertificateDer,
                                             std::span<const uint8_t> attestationRootDer,
                                             uint32_t firmwareVersion);

}  // namespace tolvane::metadata
