#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "model/attestation_certificate.h"
#include "model/metadata_values.h"
#include "model/ports.h"
#include "model/report_list.h"

namespace tolvane::attestation {

// What a fetch writes into (its list, the list's certificate file member and kept
// certificates) and what it reads and shows through (the surveyed key's AAGUID, the prompts).
struct FetchTarget {
  model::ReportList& list;
  std::string& certFilePath;
  std::vector<model::AttestationCertificate>& certificates;
  const std::string& hardwareAaguid;
  model::Prompts& prompts;
  // Where a FIDO2 fetch keeps its authenticator data and format; none for U2F.
  std::optional<model::Fido2Attestation>* attestation = nullptr;
  // The status line while the key waits for the user to do something other than touch it (a
  // fingerprint); called with an empty text when that wait is over. May be empty.
  std::function<void(const std::string&)> status = nullptr;
};

// How a fetch ended, for callers that act on it (the command line's exit status).
enum class FetchOutcome {
  kNotRun,         // not the tips row, or the question was declined: nothing was asked of the key
  kRendered,       // at least one certificate is shown
  kNoCertificate,  // the key answered with an attestation that carries no certificate
  kPinNotGiven,    // the PIN entry was closed, or ended without a line
  kPinRefused,     // an empty PIN, or the key refused the PIN (wrong, blocked, not set, ...)
  kCancelled,      // the key reports the request cancelled (CTAPHID CANCEL was sent), or the
                   // user ended a U2F touch wait
  kFailed,         // no usable answer: silence, an error status, a timeout, unreadable data
};

// What a fetch did.
struct FetchResult {
  FetchResult() = default;
  FetchResult(int rendered, FetchOutcome how, std::optional<base::Failure> why = std::nullopt)
      : certificatesRendered(rendered), outcome(how), failure(std::move(why)) {}

  int certificatesRendered = 0;
  FetchOutcome outcome = FetchOutcome::kNotRun;
  // What ended the fetch, when the key, the exchange or the crypto did (the exit status is made
  // from it); none when it ended otherwise.
  std::optional<base::Failure> failure;
};

}  // namespace tolvane::attestation
