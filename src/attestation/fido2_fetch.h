#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "attestation/fetch_target.h"
#include "transport/hid_device_list.h"

namespace tolvane::attestation {

inline constexpr char kNoCertificateText[] = "No certificate information returned!";

// The test authenticatorMakeCredential request: command byte 0x01, then the map of
// clientDataHash, rp, user and pubKeyCredParams, with pinAuth (key 8) and pinProtocol 1 (key 9)
// when `pinAuth` is given.
std::vector<uint8_t> BuildTestMakeCredentialRequest(const std::array<uint8_t, 16>* pinAuth);

// Makes a test credential on the selected key of `session` (with a PIN token when the key has a
// PIN: the PIN is asked for through the target's prompts) and renders the first three x5c
// certificates into the target. The caller has asked for confirmation and reset the list.
FetchResult FetchFido2Certificates(transport::HidDeviceList& session, const FetchTarget& target,
                                   bool clientPinSet);

}  // namespace tolvane::attestation
