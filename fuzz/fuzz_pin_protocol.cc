// PIN/UV auth protocols one and two: DeriveSharedSecret over any getKeyAgreement payload, and
// the token requests over any answers to their two exchanges.
//
// Input: one mode byte, then
//   bit 0 clear: the getKeyAgreement response's CBOR, straight into DeriveSharedSecret;
//   bit 0 set:   an answer script (answer_script.h) for getKeyAgreement and the token request,
//                each answer a status byte and CBOR, into GetPinToken with PIN "123456" (bit 2
//                clear; with permissions when bit 3 is set) or GetPinUvAuthTokenUsingUv (bit 2
//                set);
//   bit 1:       protocol two rather than one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/secure_buffer.h"
#include "ctap/pin_protocol.h"
#include "ctap/pin_protocol_one.h"
#include "ctap/pin_protocol_two.h"
#include "fuzz_checks.h"
#include "protocol/ctap2.h"
#include "scripted_key_port.h"
#include "transport/hid_device_list.h"

using tolvane::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace ctap = tolvane::ctap;
  namespace fuzz = tolvane::fuzz;
  namespace protocol = tolvane::protocol;
  if (size < 1) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  const bool two = (data[0] & 0x02) != 0;
  const ctap::PinProtocolOne one;
  const ctap::PinProtocolTwo twoProtocol;
  const ctap::PinUvAuthProtocol& pinProtocol =
      two ? static_cast<const ctap::PinUvAuthProtocol&>(twoProtocol) : one;

  if ((data[0] & 0x01) == 0) {
    ctap::PinKeyMaterial material;
    const tolvane::base::Status result = pinProtocol.DeriveSharedSecret(rest, &material);
    Check(result.ok() || result.failure().Is(tolvane::base::FailureKind::kMalformed) ||
              result.failure().Is(tolvane::base::FailureKind::kCrypto),
          "DeriveSharedSecret result");
    Check(!result.ok() || material.sharedSecret.size() == (two ? 64u : 32u), "shared secret size");
    return 0;
  }

  // A fresh list per input, so that no channel or selection of an earlier input carries over.
  tolvane::transport::HidDeviceList session;
  auto port = std::make_shared<fuzz::ScriptedKeyPort>(fuzz::ParseAnswerScript(rest));
  fuzz::InstallPort(session, port);
  static constexpr uint8_t kPin[] = {'1', '2', '3', '4', '5', '6'};
  tolvane::base::SecureBuffer pin;
  pin.Assign(std::span<const uint8_t>(kPin));
  // An empty PIN is refused before any traffic, whatever the key would say.
  Check(ctap::GetPinToken(session.session(), tolvane::base::SecureBuffer())
            .failure()
            .Is(tolvane::base::FailureKind::kPinNotGiven),
        "empty PIN");
  Check(port->answersUsed() == 0, "an empty PIN reached the key");
  const ctap::TokenScope scope{ctap::kPermissionMakeCredential, "quorlen"};
  const tolvane::base::Result<tolvane::base::SecureBuffer> token =
      (data[0] & 0x04) != 0 ? ctap::GetPinUvAuthTokenUsingUv(session.session(), pinProtocol, scope)
                            : ctap::GetPinToken(session.session(), pin, pinProtocol,
                                                (data[0] & 0x08) != 0 ? &scope : nullptr);
  if (token) {
    Check(token->size() == 16 || token->size() == 32 || token->size() == 48 || token->size() == 64,
          "a PIN token of a length the key cannot have sent");
  }
  return 0;
}
