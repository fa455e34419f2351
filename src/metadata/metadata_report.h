#pragma once

#include "model/window_state.h"

namespace tolvane::metadata {

inline constexpr char kMetadataRowItem[] = "Metadata";
inline constexpr char kCertificationRowItem[] = "Certification";
inline constexpr char kChainRowItem[] = "Chain to metadata root";
inline constexpr char kNotListedText[] = "not listed";

// With a BLOB loaded (state.metadata), each appends its rows after what the survey or the fetch
// wrote and records what it found in `state`; without one they do nothing.
//
// Hardware info: "Metadata" with the description of the entry of getInfo's AAGUID (or "not
// listed"), and for a listed key "Certification" with the latest status report.
void AppendHardwareMetadataRows(model::WindowState& state);
// FIDO2 list: "Metadata" with the entry of the attestation's AAGUID, and "Chain to metadata
// root": YES when the x5c chain verifies to one of that entry's attestation roots now, or at
// the time the BLOB was judged at when that was asked for (--mds-at), which the row then says.
void AppendFido2MetadataRows(model::WindowState& state);
// U2F list: the same, the entry found by the key identifier of the certificate's public key.
void AppendU2fMetadataRows(model::WindowState& state);

}  // namespace tolvane::metadata
