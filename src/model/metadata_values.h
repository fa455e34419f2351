#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::model {

// One status report of a metadata entry (MDS3 §3.1.3): the certification status and its date.
struct StatusReport {
  std::string status;         // "FIDO_CERTIFIED_L1", "REVOKED", ...
  std::string effectiveDate;  // ISO 8601 date, YYYY-MM-DD; empty when the entry gave none
};

// Where an entry's icon is in the BLOB's payload, as offsets into the decoded payload: the end of
// the "icon" key and the end of its string value. The icon stays there until one is shown.
struct IconLocation {
  size_t keyEnd = 0;
  size_t valueEnd = 0;
};

// One authenticator model of a FIDO metadata BLOB, with the members this tool reads. Texts
// come from a signed BLOB but are sanitised all the same: the signer vouches for the model,
// not for what our terminal makes of its strings.
struct MetadataEntry {
  std::optional<std::string> aaguid;  // 32 lower-case hex digits, FIDO2 models
  std::vector<std::string> attestationCertificateKeyIdentifiers;  // lower-case hex, U2F models
  std::string description;
  std::optional<uint32_t> authenticatorVersion;
  std::vector<StatusReport> statusReports;
  std::vector<std::vector<uint8_t>> attestationRootCertificates;  // DER
  std::vector<std::string> attestationTypes;  // "basic_full", "basic_surrogate", ...
  bool hasIcon = false;
  std::optional<IconLocation> icon;
};

// A BLOB: its serial number, the date of the next one, and its entries.
struct MetadataBlob {
  uint64_t no = 0;
  std::string nextUpdate;  // YYYY-MM-DD
  bool nextUpdatePassed = false;
  std::string verdict;     // how its signature verified, one line
  std::string verifiedAt;  // the date it was judged at, YYYY-MM-DD
  // The time it was judged at, YYYY-MM-DDThh:mm:ssZ, and whether that time was asked for
  // (--mds-at) rather than now: a time asked for is also the time the attestation chains to the
  // metadata roots are judged at.
  std::string judgedAt;
  bool judgedAtGiven = false;
  std::vector<MetadataEntry> entries;
  // The JWS text it was read from and where its payload is in it, for the icons; the text is
  // shared, never copied.
  std::shared_ptr<const std::string> text;
  size_t payloadStart = 0;
  size_t payloadSize = 0;
};

// What the metadata says of one certificate list after its fetch.
struct MetadataLookup {
  std::optional<size_t> entry;  // index into MetadataBlob::entries; empty: not listed
  bool chainTrusted = false;    // the x5c chain verifies to one of the entry's roots
  std::string chainReason;      // why not, when it does not
  // "judged as of <time>" when the chain was judged at a time asked for rather than now.
  std::string judgedAsOf;
};

// The result of one comparison of what the key says about itself.
enum class CheckResult { kMatch, kMismatch, kSkipped };

struct CrossCheck {
  std::string name;    // "aaguid", "transports", "firmwareVersion", "attestationType"
  std::string source;  // "survey", "fido2" or "u2f": the job that ran it
  CheckResult result = CheckResult::kSkipped;
  std::string detail;  // what was compared, or why it was skipped
};

// One verdict on a fetch's attestation, for a person to act on: genuine only when every link
// was verified; otherwise the first reason it is not proven, or the metadata's revocation.
enum class VerdictKind { kGenuine, kNotProven, kRevoked };

struct AttestationVerdict {
  VerdictKind kind = VerdictKind::kNotProven;
  std::string text;  // "genuine (...)", "not proven: ..." or "revoked/compromised: ..."
};

// The makeCredential answer of the last FIDO2 fetch, for the checks that read beyond the
// certificates.
struct Fido2Attestation {
  std::vector<uint8_t> authenticatorData;
  std::string format;  // the "fmt" text; empty when absent
};

}  // namespace tolvane::model
