#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/failure.h"
#include "model/key_report.h"
#include "model/ports.h"

namespace tolvane::attestation {

// What a fetch fills (its part of the report and the list's certificate file member) and what
// it reads and asks through (the surveyed key's AAGUID, the prompts for what only the user can
// answer). Warnings and errors go into the report's messages, for the caller to show.
struct FetchTarget {
  model::FetchReport& report;
  std::string& certFilePath;
  const std::string& hardwareAaguid;
  model::Prompts& prompts;
  // The status line while the key waits for the user to do something other than touch it (a
  // fingerprint); called with an empty text when that wait is over. May be empty.
  std::function<void(const std::string&)> status = nullptr;
};

// How a fetch ended: the enum lives with the report it is part of.
using FetchOutcome = model::FetchOutcome;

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
