#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/window_state.h"
#include "transport/hid_device_list.h"

namespace tolvane::attestation {

inline constexpr char kNoCertificateText[] = "No certificate information returned!";

// The test authenticatorMakeCredential request: command byte 0x01, then the map of
// clientDataHash, rp, user and pubKeyCredParams, with pinAuth (key 8) and pinProtocol 1 (key 9)
// when `pinAuth` is given.
std::vector<uint8_t> BuildTestMakeCredentialRequest(const std::array<uint8_t, 16>* pinAuth);

// Double-click on `row` of the FIDO2 list (-1: no row). "Base64 encode" exports that
// certificate; "Tips" asks, then makes a test credential (with a PIN token when the key has a
// PIN) and renders the first three x5c certificates. Any other row does nothing.
void FetchFido2Certificates(transport::HidDeviceList& session, model::WindowState& state, int row);

}  // namespace tolvane::attestation
