#pragma once

// Attestation keys and certificates made on the spot, so that no private key lives in the
// source tree.

#include <mbedtls/pk.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolvane::attestation::testing {

using Bytes = std::vector<uint8_t>;

// A P-256 key pair.
class TestKey {
 public:
  TestKey();
  ~TestKey();
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  // 04 || X || Y.
  Bytes PublicPoint() const;
  // DER ECDSA-Sig-Value over SHA-256(data), r and s in minimal INTEGER form.
  Bytes Sign(std::span<const uint8_t> data) const;
  // Signs until the DER INTEGER of r has `rLength` content bytes (31, 32 or 33).
  Bytes SignWithRLength(std::span<const uint8_t> data, size_t rLength) const;

  mbedtls_pk_context* pk() { return &pk_; }

 private:
  mbedtls_pk_context pk_;
};

// The FIDO extension OIDs in DER content form.
inline const std::string kTransportsOidDer = "\x2B\x06\x01\x04\x01\x82\xE5\x1C\x02\x01\x01";
inline const std::string kAaguidOidDer = "\x2B\x06\x01\x04\x01\x82\xE5\x1C\x01\x01\x04";

struct Extension {
  std::string oidDer;
  Bytes value;  // extnValue content
  bool critical = false;
};

// One attribute of a name, written as given: any OID, any string tag, any value bytes.
struct NameAttribute {
  std::string oidDer;  // DER content of the OBJECT IDENTIFIER
  uint8_t tag = 0x0C;  // UTF8String
  std::string value;
};

struct CertificateRecipe {
  int version = 3;
  Bytes serial = {0x01, 0x23};
  std::string subject = "C=SE, O=Quorlen Test, OU=Authenticator Attestation, CN=Tolvane Test 1";
  // When given, the subject is these attributes in this order, one RDN each, and `subject` is
  // not used: mbedTLS's name parser takes values of at most 255 bytes and UTF8String alone.
  std::vector<NameAttribute> subjectAttributes;
  std::string issuer = "C=SE, O=Quorlen Test, CN=Tolvane Test CA";
  std::string notBefore = "20230102030405";
  std::string notAfter = "20330102030405";
  std::vector<Extension> extensions;
};

// A DER certificate for `subjectKey`, signed by `issuerKey`.
Bytes MakeCertificate(const CertificateRecipe& recipe, TestKey& subjectKey, TestKey& issuerKey);

// The extension value of an AAGUID: 04 10 and the 16 bytes.
Bytes AaguidExtensionValue(std::span<const uint8_t> aaguid);

}  // namespace tolvane::attestation::testing
