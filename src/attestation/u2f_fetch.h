#pragma once

#include <array>
#include <cstdint>

#include "attestation/fetch_target.h"
#include "protocol/ctaphid.h"
#include "transport/key_session.h"

namespace tolvane::attestation {

inline constexpr char kU2fGatewayFailedText[] = "Fetch certifications failed3333!";
inline constexpr char kU2fTimeoutText[] = "Fetch certifications failed4444!";
inline constexpr char kU2fShortFormTimeoutText[] = "Fetch certifications failed5555!";
inline constexpr char kU2fBadRegistrationText[] = "Fetch certifications failed6666!";

// How long the user has to touch the key, from the start of the fetch.
inline constexpr uint32_t kU2fTouchDeadlineMs = 10000;
// The pause after every extended REGISTER.
inline constexpr uint32_t kU2fRetryPauseMs = 200;
// GET RESPONSE hands out at most 256 bytes a round, and the registration data is no longer than
// the extended REGISTER could have sent at once, one CTAPHID message: a chain that has not ended
// after this many rounds cannot be registration data and is ended.
inline constexpr size_t kMaxGetResponseRounds = protocol::kCtapHidMaxMessage / 256 + 1;

// The U2F REGISTER APDUs: the extended form (73 bytes) first, the short form (69 bytes, no Le)
// for keys that refuse it.
std::array<uint8_t, 73> ExtendedRegisterRequest();
std::array<uint8_t, 69> ShortRegisterRequest();

// Registers on the key of `session` with the test parameters (waiting up to ten seconds
// of `clock` for a touch, asking again every 200 ms), reads the attestation certificate into the
// target's report and checks the registration signature; the messages for the user go into the
// report. The caller has asked for confirmation and started the report afresh.
FetchResult FetchU2fCertificates(transport::KeySession& session, const FetchTarget& target,
                                 model::Clock& clock);

}  // namespace tolvane::attestation
