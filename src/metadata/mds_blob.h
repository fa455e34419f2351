#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/signature_verify.h"
#include "model/metadata_values.h"

namespace tolvane::metadata {

// Bounds on what we read. The BLOB of the FIDO Metadata Service is a few megabytes with a few
// thousand entries; these leave room to grow while keeping a hostile file from costing more
// than a moment and some tens of megabytes.
inline constexpr size_t kMaxBlobSize = 32 * 1024 * 1024;
inline constexpr size_t kMaxHeaderSize = 64 * 1024;  // the encoded JWS header
inline constexpr size_t kMaxEntries = 20000;
inline constexpr size_t kMaxX5cCertificates = 8;
// JSON nesting we accept; the parser recurses once per level.
inline constexpr size_t kMaxJsonDepth = 64;

// The three parts of a compact JWS (RFC 7515 §7.1). The payload stays base64url text: it is read
// as it is decoded, never held decoded.
struct Jws {
  std::string_view signingInput;  // "header.payload", the bytes the signature covers
  crypto::JwsAlgorithm algorithm = crypto::JwsAlgorithm::kRs256;
  std::vector<std::vector<uint8_t>> x5c;  // DER, the signer first
  std::string_view payload;               // base64url
  size_t payloadStart = 0;                // where `payload` starts in the text given
  std::vector<uint8_t> signature;
  bool signatureReadable = true;  // false when the third part is no base64url (a cut file)
};

// Splits `text` (surrounding white space allowed) and decodes its header. Nullopt with the reason
// in `why` for anything but three parts with a base64url header naming RS256 or ES256 and an x5c
// chain. The result points into `text`.
std::optional<Jws> ParseJws(std::string_view text, std::string* why);

// The BLOB payload (MDS3 §3.1.6) into typed entries: "no", "nextUpdate" and "entries". Entries
// without an AAGUID or key identifier are kept (they still count); members of the wrong type
// are left out. Nullopt with the reason when the payload is no JSON object of that shape.
// ParseEncodedPayload reads the base64url text of the payload as it decodes it.
std::optional<model::MetadataBlob> ParsePayload(std::span<const uint8_t> payload, std::string* why);
std::optional<model::MetadataBlob> ParseEncodedPayload(std::string_view base64url,
                                                       std::string* why);

// The icon of `entry` as PNG bytes, decoded from the BLOB's text where the entry says it is;
// empty when it has none, or it is no PNG data: URL, or larger than 64 KiB.
std::vector<uint8_t> ReadIcon(const model::MetadataBlob& blob, const model::MetadataEntry& entry);

// The deepest nesting of arrays and objects in `json`, counting only brackets outside strings.
size_t JsonDepth(std::string_view json);

// The entry for a 16-byte AAGUID, or for a 20-byte SHA-1 key identifier of an attestation
// certificate's public key.
std::optional<size_t> FindByAaguid(const model::MetadataBlob& blob,
                                   std::span<const uint8_t> aaguid);
std::optional<size_t> FindByKeyIdentifier(const model::MetadataBlob& blob,
                                          std::span<const uint8_t> keyIdentifier);

// The latest status report (by effectiveDate; the later in the list on a tie), or null.
const model::StatusReport* LatestStatusReport(const model::MetadataEntry& entry);

}  // namespace tolvane::metadata
