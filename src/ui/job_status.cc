/*
 * Builds the status-line texts for jobs on the key: JobCaption while a command runs,
 * FetchStatusText once a fetch has ended.
 */
#include "ui/job_status.h"

#include "base/text.h"

namespace tolvane::ui {

std::string JobCaption(WindowCommand command) {
  switch (command) {
    case WindowCommand::kRefresh:
    // A refresh and a key selection both start a survey, so they share one caption.
    case WindowCommand::kSelectKey: return "Surveying the key\xE2\x80\xA6";
    case WindowCommand::kFetchFido2: return "Fetching FIDO2 certificates\xE2\x80\xA6";
    case WindowCommand::kFetchU2f:
      return "Fetching the U2F certificate: touch your security key or verify your "
             "fingerprint\xE2\x80\xA6";
    case WindowCommand::kExportCertificate: return "Opening the certificate\xE2\x80\xA6";
    case WindowCommand::kOpenMetadataExplorer:
    // These fall through to the empty caption, so nothing is shown for them while they run.
    case WindowCommand::kNone: break;
  }
  return {};
}

std::string FetchStatusText(WindowCommand fetch, const attestation::FetchResult& result,
                            const std::string& keyName, TimeOfDay at) {
  const char* kind = nullptr;
  if (fetch == WindowCommand::kFetchFido2) kind = "FIDO2";
  if (fetch == WindowCommand::kFetchU2f) kind = "U2F";
  // Any command but the two fetches returns empty before the outcome is read.
  if (kind == nullptr) return {};
  // A fetch runs only after a survey took a key, but the name is the survey's to give.
  const std::string key = keyName.empty() ? std::string("the key") : keyName;
  using attestation::FetchOutcome;
  switch (result.outcome) {
    case FetchOutcome::kRendered: {
      // The noun follows the count: 1 gives "Fetched 1 FIDO2 certificate from …", 3 gives
      // "certificates".
      const int count = result.certificatesRendered;
      return base::Format("Fetched %d %s certificate%s from %s at %s", count, kind,
                          count == 1 ? "" : "s", key.c_str(), TimeOfDayText(at).c_str());
    }
    case FetchOutcome::kNoCertificate:
      return base::Format("No %s certificate: %s answered without one at %s", kind, key.c_str(),
                          TimeOfDayText(at).c_str());
    case FetchOutcome::kPinNotGiven: return "No PIN was given; nothing was fetched.";
    case FetchOutcome::kPinRefused: return "The PIN was refused; nothing was fetched.";
    case FetchOutcome::kCancelled: return kCancelledText;
    case FetchOutcome::kFailed:
      return base::Format("The %s fetch failed: %s gave no usable answer.", kind, key.c_str());
    // kNotRun, and any outcome not listed here, ends at the fallback text below.
    case FetchOutcome::kNotRun: break;
  }
  return "Nothing was fetched.";
}

}  // namespace tolvane::ui
