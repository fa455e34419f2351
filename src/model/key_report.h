#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ctap/authenticator_info.h"
#include "model/attestation_certificate.h"
#include "model/metadata_values.h"
#include "model/survey_values.h"
#include "model/tips.h"

namespace tolvane::model {

// How a survey went, decided by what the key did rather than by what the report holds: the
// identity is known before the key is asked anything.
enum class SurveyOutcome {
  kNoKey,            // no complete device record: the report stays empty
  kSurveyed,         // the key allocated a channel and answered, and never went unresponsive
  kKeyDidNotAnswer,  // a key is there, but it gave no answer, or stopped answering
  kKeyRemoved,       // the key was pulled out (a read or write on it failed) during the survey
};

// How a fetch ended, for callers that act on it (the command line's exit status).
enum class FetchOutcome {
  kNotRun,         // not offered, or the question was declined: nothing was asked of the key
  kRendered,       // at least one certificate is shown
  kNoCertificate,  // the key answered with an attestation that carries no certificate
  kPinNotGiven,    // the PIN entry was closed, or ended without a line
  kPinRefused,     // an empty PIN, or the key refused the PIN (wrong, blocked, not set, ...)
  kCancelled,      // the key reports the request cancelled (CTAPHID CANCEL was sent), or the
                   // user ended a U2F touch wait
  kFailed,         // no usable answer: silence, an error status, a timeout, unreadable data
};

// Something the user is to be told about a job, kept until the job is over: the caller shows
// each through its prompts, in the order they arose.
enum class MessageSeverity { kWarning, kError };

struct ReportMessage {
  MessageSeverity severity = MessageSeverity::kWarning;
  std::string text;

  bool operator==(const ReportMessage&) const = default;
};

using ReportMessages = std::vector<ReportMessage>;

inline void AddWarning(ReportMessages& messages, std::string text) {
  messages.push_back({MessageSeverity::kWarning, std::move(text)});
}
inline void AddError(ReportMessages& messages, std::string text) {
  messages.push_back({MessageSeverity::kError, std::move(text)});
}

// What one certificate fetch (FIDO2 or U2F) found.
struct FetchReport {
  // The list offers the fetch (its tips are shown): a survey found the key.
  bool offered = false;
  // Every certificate the key presented that we show a block for, parsed or not, as the key
  // sent it (FIDO2: the byte strings among the first three x5c elements).
  std::vector<std::vector<uint8_t>> presented;
  // The presented certificates that parsed, in their order; `presentedIndex` says which.
  std::vector<AttestationCertificate> certificates;
  // FIDO2: the makeCredential answer's authenticator data and format.
  std::optional<Fido2Attestation> attestation;
  std::optional<MetadataLookup> metadata;
  // Set once an attestation arrived and was judged; with it the list shows the verdict and the
  // metadata rows.
  std::optional<AttestationVerdict> verdict;
  ReportMessages messages;
  FetchOutcome outcome = FetchOutcome::kNotRun;
};

// The typed report of the surveyed key and of the fetches made on it since: what the lists, the
// text output and the JSON are made from.
struct KeyReport {
  SurveyOutcome outcome = SurveyOutcome::kNoKey;
  // Empty when no key was found.
  std::optional<SurveyedKey> surveyedKey;
  // A key of the maker whose own queries (applets, configuration) were sent to it.
  bool makersKey = false;
  std::vector<VendorApplet> vendorApplets;  // in the order the survey asks
  // The authenticatorGetInfo answer, parsed; empty when the key gave none.
  std::optional<ctap::AuthenticatorInfo> authenticatorInfo;
  std::vector<ConfigurationItem> configuration;
  // FIDO metadata: whether the surveyed key was looked up (its rows are shown), the entry of its
  // AAGUID, and the cross-checks of the key's claims (the survey's and each fetch's).
  bool hardwareMetadataChecked = false;
  std::optional<size_t> hardwareMetadataEntry;
  std::vector<CrossCheck> checks;
  FetchReport fido2;
  FetchReport u2f;
};

}  // namespace tolvane::model
