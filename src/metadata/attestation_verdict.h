#pragma once

#include "model/metadata_values.h"
#include "model/window_state.h"

namespace tolvane::metadata {

inline constexpr char kVerdictRowItem[] = "Attestation";

// The verdict on the last FIDO2 or U2F fetch from the typed values of `state`: its certificates,
// their signature, the metadata lookup and the cross-checks of that fetch. The first reason found,
// in this order, makes it "not proven": no metadata (or metadata not used, and why), no
// certificate (self attestation), no metadata entry, a signature that does not verify, a chain
// that does not reach the entry's roots, a cross-check that disagrees. An entry whose latest
// status is a revocation or a compromise makes it "revoked/compromised" whatever else holds.
model::AttestationVerdict Fido2Verdict(const model::WindowState& state);
model::AttestationVerdict U2fVerdict(const model::WindowState& state);

}  // namespace tolvane::metadata
