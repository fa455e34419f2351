/*
 * Builds the answer to a U2F REGISTER APDU. It checks the length, then answers "conditions not
 * satisfied" until a simulated touch delay has passed. After that it creates a fresh user key pair
 * and a random key handle, signs them with the attestation key of the configured chain, and packs
 * the registration response with its status word. The touch deadline lives in touchAt_: the first
 * attempt sets it and the first call past it clears it, so each registration waits the full delay
 * again.
 */
#include "simkey/u2f_registration.h"

#include "protocol/iso7816.h"
#include "simkey/attestation_ca.h"

namespace tolvane::simkey {
namespace {

constexpr size_t kParameterSize = 32;  // challenge and application parameters
constexpr size_t kKeyHandleLength = 64;
constexpr uint8_t kReservedByte = 0x05;

}  // namespace

std::vector<uint8_t> U2fRegistration::Register(const SimKeyConfig& config, const Apdu& apdu) {
  if (apdu.extended && config.u2fRefuseExtendedLength) {
    return ApduResponse({}, protocol::kSwWrongLength);
  }
  // The data must be exactly the 32-byte challenge followed by the 32-byte application parameter,
  // so 64 bytes, no more and no fewer.
  if (apdu.data.size() != 2 * kParameterSize) return ApduResponse({}, protocol::kSwWrongLength);

  const auto now = std::chrono::steady_clock::now();
  // With u2fTouchDelayMs of 500, a first call at time t sets the deadline to t+500 ms and is
  // refused. Calls before that deadline are refused too, and the first call at or after it goes
  // on.
  if (!touchAt_) touchAt_ = now + std::chrono::milliseconds(config.u2fTouchDelayMs);
  if (now < *touchAt_) return ApduResponse({}, protocol::kSwConditionsNotSatisfied);
  touchAt_.reset();  // the touch is used up; the next registration waits again

  // A separate certificate AAGUID, when configured, picks the chain; otherwise the key's own
  // AAGUID does.
  const std::shared_ptr<const AttestationChain> chain =
      GetAttestationChain(config.certificateAaguid.value_or(config.aaguid));
  EcKeyPair user;
  std::vector<uint8_t> keyHandle(kKeyHandleLength);
  if (chain == nullptr || GenerateKeyPair(rng_, &user) != 0 || !rng_.Fill(keyHandle)) {
    return ApduResponse({}, protocol::kSwNoPreciseDiagnosis);
  }
  const std::span<const uint8_t> challenge = apdu.data.first(kParameterSize);
  const std::span<const uint8_t> application = apdu.data.subspan(kParameterSize);

  // Signed: 00 || application || challenge || key handle || user public key.
  std::vector<uint8_t> signedData{0x00};
  signedData.insert(signedData.end(), application.begin(), application.end());
  signedData.insert(signedData.end(), challenge.begin(), challenge.end());
  signedData.insert(signedData.end(), keyHandle.begin(), keyHandle.end());
  signedData.insert(signedData.end(), user.publicKey.begin(), user.publicKey.end());
  std::vector<uint8_t> signature;
  if (SignEcdsaDer(chain->attestationKey, signedData, rng_, &signature) != 0) {
    return ApduResponse({}, protocol::kSwNoPreciseDiagnosis);
  }

  std::vector<uint8_t> answer{kReservedByte};
  answer.insert(answer.end(), user.publicKey.begin(), user.publicKey.end());
  // The handle length goes out as a single byte, which 64 fits.
  answer.push_back(static_cast<uint8_t>(keyHandle.size()));
  answer.insert(answer.end(), keyHandle.begin(), keyHandle.end());
  answer.insert(answer.end(), chain->certificateDer.begin(), chain->certificateDer.end());
  answer.insert(answer.end(), signature.begin(), signature.end());
  return ApduResponse(answer, protocol::kSwSuccess);
}

}  // namespace tolvane::simkey
