#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::ctap {

// A boolean the key may leave out. Read from the additional information of the item's head, so
// 21 is true and 20 is false whatever the major type (an unsigned 21 reads as true); any other
// item, or none, is absent.
enum class OptionValue : uint8_t { kAbsent, kFalse, kTrue };

// The option names read from member 4, in the order the report lists them.
inline constexpr std::array<std::string_view, 18> kOptionNames = {
    "rk",
    "up",
    "uv",
    "plat",
    "uvAcfg",
    "alwaysUv",
    "credMgmt",
    "authnrCfg",
    "bioEnroll",
    "clientPin",
    "largeBlobs",
    "uvBioEnroll",
    "pinUvAuthToken",
    "setMinPINLength",
    "makeCredUvNotRqd",
    "credentialMgmtPreview",
    "userVerificationMgmtPreview",
    "noMcGaPermissionsWithClientPin",
};

// The certification names read from member 19, in the order the report lists them.
inline constexpr std::array<std::string_view, 6> kCertificationNames = {
    "FIDO", "FIPS-CMVP-2", "FIPS-CMVP-3", "FIPS-CMVP-2-PHY", "FIPS-CMVP-3-PHY", "CC-EAL",
};

// Above this many bytes an AAGUID has no hex text.
inline constexpr size_t kMaxAaguidBytes = 512;

// One element of member 10.
struct Algorithm {
  std::optional<uint32_t> algArgument;  // "alg" when a negative integer: its argument n, -1 - n
  std::optional<std::string> type;      // "type" when a text, sanitised for display

  // The COSE algorithm identifier, -1 - n.
  std::optional<int64_t> Identifier() const;
  bool operator==(const Algorithm&) const = default;
};

// An authenticatorGetInfo answer as read (CTAP 2.1, members 1 to 21). A member that is missing,
// of another type or does not fit the payload is empty; lists keep the key's order, including
// elements of the wrong type, so that the report can show them as it always has.
struct AuthenticatorInfo {
  // An array of texts: one entry per element, nullopt for an element that is not a text.
  using TextList = std::vector<std::optional<std::string>>;

  TextList versions;                           // 1, texts sanitised for display
  TextList extensions;                         // 2, likewise
  std::optional<std::vector<uint8_t>> aaguid;  // 3, a byte string inside the payload, any length
  std::array<OptionValue, kOptionNames.size()> options{};  // 4, one per kOptionNames entry
  std::optional<uint32_t> maxMsgSize;                      // 5
  std::vector<uint32_t> pinUvAuthProtocols;             // 6, the unsigned elements only, in order
  std::optional<uint32_t> maxCredentialCountInList;     // 7
  std::optional<uint32_t> maxCredentialIdLength;        // 8
  TextList transports;                                  // 9, texts sanitised for display
  std::vector<Algorithm> algorithms;                    // 10, one per element, maps or not
  std::optional<uint32_t> maxSerializedLargeBlobArray;  // 11
  OptionValue forcePinChange = OptionValue::kAbsent;    // 12
  std::optional<uint32_t> minPinLength;                 // 13
  std::optional<uint32_t> firmwareVersion;              // 14
  std::optional<uint32_t> maxCredBlobLength;            // 15
  std::optional<uint32_t> maxRpIdsForSetMinPinLength;   // 16
  std::optional<uint32_t> preferredPlatformUvAttempts;  // 17
  std::optional<uint32_t> uvModality;                   // 18
  std::array<std::optional<uint32_t>, kCertificationNames.size()>
      certifications;                                        // 19, level per kCertificationNames
  std::optional<uint32_t> remainingDiscoverableCredentials;  // 20
  std::optional<uint32_t> vendorPrototypeConfigCommands;     // 21, a single number only

  // The value of a named option; kAbsent for a name not in kOptionNames.
  OptionValue Option(std::string_view name) const;
  // Whether the option clientPin is true: a PIN has been set on the key.
  bool ClientPinSet() const;
  // The AAGUID as upper-case hex digits; empty when there is none or it has more than
  // kMaxAaguidBytes bytes.
  std::string AaguidHex() const;

  bool operator==(const AuthenticatorInfo&) const = default;
};

// Reads the CBOR map of an authenticatorGetInfo answer (the bytes after the status byte). Never
// fails: whatever cannot be read is left empty, and nothing past the payload is read.
AuthenticatorInfo ParseAuthenticatorInfo(std::span<const uint8_t> payload);

}  // namespace tolvane::ctap
