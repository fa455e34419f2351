#pragma once

#include "model/window_state.h"

namespace tolvane::metadata {

inline constexpr char kMetadataRowItem[] = "Metadata";
inline constexpr char kCertificationRowItem[] = "Certification";
inline constexpr char kChainRowItem[] = "Chain to metadata root";
inline constexpr char kNotListedText[] = "not listed";

// The metadata lookups after the survey and after each fetch. With a BLOB loaded
// (state.metadata) each records in the report what the metadata says; without one it records
// nothing, and the rows say why when some was asked for (state.metadataNotUsed).
//
// The survey: the entry of getInfo's AAGUID.
void LookUpHardwareMetadata(model::WindowState& state);
// A FIDO2 fetch: the entry of the attestation's AAGUID, and whether the x5c chain verifies to one
// of that entry's attestation roots now, or at the time the BLOB was judged at when that was
// asked for (--mds-at).
void LookUpFido2Metadata(model::WindowState& state);
// A U2F fetch: the same, the entry found by the key identifier of the certificate's public key.
void LookUpU2fMetadata(model::WindowState& state);

}  // namespace tolvane::metadata
