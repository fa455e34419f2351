#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ctap/authenticator_info.h"
#include "model/attestation_certificate.h"
#include "model/metadata_values.h"
#include "model/ports.h"
#include "model/report_list.h"
#include "model/survey_values.h"

namespace tolvane::model {

// What the main window owns and the logic reads and writes: the four lists, the surveyed
// key's AAGUID, the last certificate files and the last device event, plus the ports through
// which the logic reaches the user, the desktop and the clock.
struct WindowState {
  WindowState(Prompts& prompts, Shell& shell, Clock& clock);

  ReportList hardwareList;  // 1001, "Hardware info"
  ReportList fido2List;     // 1002, "FIDO2 Certification"
  ReportList u2fList;       // 1004, "U2F Certification"
  ReportList keyInfoList;   // 1003, "Security Key info"

  std::string HardwareAaguid;  // 32 upper-case hex digits, or empty
  // Set when the key reports the option clientPin as true; cleared by every survey. Written on
  // the worker thread, read by fetches queued after the survey.
  std::atomic<bool> ClientPinSet{false};
  // The surveyed key's authenticatorGetInfo answer, parsed; empty until a survey got one. Written
  // by the survey on the worker thread, read by jobs queued after it.
  std::optional<ctap::AuthenticatorInfo> authenticatorInfo;
  std::string Fido2CertFilePath;
  std::string U2fCertFilePath;
  // The certificates rendered into the FIDO2 and U2F lists, in their order; emptied whenever
  // their list is.
  std::vector<AttestationCertificate> fido2Certificates;
  std::vector<AttestationCertificate> u2fCertificates;
  uint32_t LastDeviceEvent = 0;
  // Typed values of the last survey, for JSON and cross-checks; the rows are shown from the same
  // decoding. Emptied by every survey; `surveyedKey` stays empty when no key was found.
  std::optional<SurveyedKey> surveyedKey;
  std::vector<VendorApplet> vendorApplets;  // in the order the survey asks
  std::vector<ConfigurationItem> configuration;
  // FIDO metadata: the loaded BLOB (none: no metadata rows), the entry of the surveyed key's
  // AAGUID, what it says of each fetch's certificates, and the cross-checks of the key's claims.
  std::shared_ptr<const MetadataBlob> metadata;
  // Why the run has no metadata although some was asked for or kept ("the metadata is refused:
  // ..."); empty when it has some, or none was there to use.
  std::string metadataNotUsed;
  std::optional<size_t> hardwareMetadataEntry;
  std::optional<MetadataLookup> fido2Metadata;
  std::optional<MetadataLookup> u2fMetadata;
  std::optional<Fido2Attestation> fido2Attestation;
  std::vector<CrossCheck> checks;
  // The verdict row at the top of each certificate list, after a fetch that got an attestation.
  std::optional<AttestationVerdict> fido2Verdict;
  std::optional<AttestationVerdict> u2fVerdict;

  Prompts& prompts;
  Shell& shell;
  Clock& clock;

  // The list with a control id, or nullptr.
  ReportList* ListById(int id);
};

}  // namespace tolvane::model
