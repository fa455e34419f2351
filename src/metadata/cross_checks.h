#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/metadata_values.h"
#include "model/window_state.h"

namespace tolvane::metadata {

// The AAGUID of attested credential data in authenticator data (WebAuthn §6.1: rpIdHash,
// flags with AT, signCount, then the AAGUID); nullopt when the flag is clear or the data short.
std::optional<std::array<uint8_t, 16>> AaguidOfAuthenticatorData(std::span<const uint8_t> data);

// The attestation type (MDS3 names) that an attestation of `format` with or without an x5c
// chain stands for: "basic_full" for packed or fido-u2f with a chain, "basic_surrogate" for
// packed without, "none" for none, "attca" for tpm, "anonca" for apple; empty when unknown.
std::string AttestationTypeOf(const std::string& format, bool hasCertificate);

// The comparisons of what the key says about itself, from the typed values of `state`. The
// survey's: getInfo firmwareVersion against the metadata's authenticatorVersion (needs a BLOB).
// A FIDO2 fetch's: the makeCredential AAGUID against getInfo's, the certificate's transports
// against getInfo's, and the attestation format against the metadata's attestation types (needs
// a BLOB). A U2F fetch's: the transports and the attestation type.
std::vector<model::CrossCheck> SurveyChecks(const model::WindowState& state);
std::vector<model::CrossCheck> Fido2Checks(const model::WindowState& state);
std::vector<model::CrossCheck> U2fChecks(const model::WindowState& state);

// Replaces the checks of `source` in `state` with `checks`, and shows each mismatch as a
// warning through the state's prompts.
void RecordChecks(model::WindowState& state, const std::string& source,
                  std::vector<model::CrossCheck> checks);

}  // namespace tolvane::metadata
