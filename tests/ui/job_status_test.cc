// The status line the windows show once a fetch has ended.

#include "ui/job_status.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::ui {
namespace {

using attestation::FetchOutcome;

// The time {14, 5, 31} is shown as 14:05:31. One certificate reads "certificate" and any other
// count reads "certificates", and an empty key name becomes "the key". Outcomes without
// certificates give fixed sentences, and a command that is not a fetch gives an empty string.
TEST(FetchStatusText, SaysHowTheFetchEnded) {
  struct Case {
    const char* name;
    WindowCommand fetch;
    FetchOutcome outcome;
    int rendered;
    std::string keyName;
    std::string expected;
  };
  // Only the rendered, no-certificate and failed outcomes name the key; only the first two give
  // the time.
  const Case cases[] = {
      {"one certificate", WindowCommand::kFetchFido2, FetchOutcome::kRendered, 1, "K",
       "Fetched 1 FIDO2 certificate from K at 14:05:31"},
      {"several", WindowCommand::kFetchU2f, FetchOutcome::kRendered, 3, "K",
       "Fetched 3 U2F certificates from K at 14:05:31"},
      {"a key without a name", WindowCommand::kFetchFido2, FetchOutcome::kRendered, 2, "",
       "Fetched 2 FIDO2 certificates from the key at 14:05:31"},
      {"no certificate", WindowCommand::kFetchFido2, FetchOutcome::kNoCertificate, 0, "K",
       "No FIDO2 certificate: K answered without one at 14:05:31"},
      {"declined", WindowCommand::kFetchU2f, FetchOutcome::kNotRun, 0, "K", "Nothing was fetched."},
      {"no PIN", WindowCommand::kFetchFido2, FetchOutcome::kPinNotGiven, 0, "K",
       "No PIN was given; nothing was fetched."},
      {"PIN refused", WindowCommand::kFetchFido2, FetchOutcome::kPinRefused, 0, "K",
       "The PIN was refused; nothing was fetched."},
      {"cancelled", WindowCommand::kFetchU2f, FetchOutcome::kCancelled, 0, "K", "Cancelled."},
      {"failed", WindowCommand::kFetchU2f, FetchOutcome::kFailed, 0, "K",
       "The U2F fetch failed: K gave no usable answer."},
      {"not a fetch", WindowCommand::kExportCertificate, FetchOutcome::kRendered, 1, "K", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FetchStatusText(c.fetch, {c.rendered, c.outcome}, c.keyName, {14, 5, 31}),
              c.expected);
  }
}

}  // namespace
}  // namespace tolvane::ui
