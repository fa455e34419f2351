/*
 * Routes each CTAPHID request to an answer. PING echoes its payload and WINK answers empty. MSG
 * payloads, and an APDU-shaped SELECT sent over CBOR, go through APDU dispatch; other CBOR
 * payloads go to the CTAP2 commands. APDU dispatch tries the vendor applets, then the config-block
 * read, then GET RESPONSE, U2F register and version, before it reports an unknown class or
 * instruction. Long successful U2F register answers are held in chained_ and paid out in pieces by
 * later GET RESPONSE commands. The client PIN, U2F and makeCredential paths share the one random
 * generator owned here.
 */
#include "simkey/authenticator.h"

#include <algorithm>

#include "protocol/ctap2.h"
#include "protocol/ctaphid.h"
#include "protocol/iso7816.h"
#include "simkey/client_pin.h"
#include "simkey/config_block.h"
#include "simkey/ctaphid_framing.h"
#include "simkey/get_info.h"
#include "simkey/make_credential.h"
#include "simkey/sim_crypto.h"
#include "simkey/u2f_registration.h"

namespace tolvane::simkey {
namespace {

// The FIDO applet SELECT may travel over CTAPHID CBOR too; CTAP2 commands never start with 0x00.
bool LooksLikeSelect(std::span<const uint8_t> bytes) {
  // Four bytes is the smallest APDU that ParseApdu accepts.
  return bytes.size() >= 4 && bytes[0] == 0x00 && bytes[1] == protocol::kInsSelect;
}

uint16_t StatusWordOf(std::span<const uint8_t> answer) {
  // Callers must pass at least two bytes; Chain checks the size before calling this.
  return static_cast<uint16_t>(answer[answer.size() - 2] << 8 | answer.back());
}

// 61XX: XX more bytes (00 for 256) wait for GET RESPONSE.
uint16_t BytesRemaining(size_t next) {
  // Masking to one byte turns a 256-byte piece into 6100.
  return static_cast<uint16_t>(protocol::kSwBytesRemaining << 8 | (next & 0xFF));
}

Reply Answer(uint8_t command, std::vector<uint8_t> payload) {
  Reply reply;
  reply.command = command;
  reply.payload = std::move(payload);
  return reply;
}

}  // namespace

// rng_ is declared before pin_ and u2f_, so it is built first. Both keep a reference to *rng_, and
// reordering the members would hand them a dangling one.
Authenticator::Authenticator()
    : rng_(std::make_unique<Drbg>()),
      pin_(std::make_unique<ClientPin>(*rng_)),
      u2f_(std::make_unique<U2fRegistration>(*rng_)) {}

Authenticator::~Authenticator() = default;

Reply Authenticator::Handle(SimKeyConfig& config, const SimRequest& request) {
  switch (request.command) {
    case protocol::kCtapHidPing: return Answer(protocol::kCtapHidPing, request.payload);
    case protocol::kCtapHidWink: return Answer(protocol::kCtapHidWink, {});
    case protocol::kCtapHidMsg: return HandleApdu(config, protocol::kCtapHidMsg, request.payload);
    case protocol::kCtapHidCbor:
      if (LooksLikeSelect(request.payload)) {
        return HandleApdu(config, protocol::kCtapHidCbor, request.payload);
      }
      if (!config.ctap2Supported) {
        return Answer(protocol::kCtapHidError, {protocol::kCtapHidErrInvalidCommand});
      }
      if (request.payload.empty()) {
        return Answer(protocol::kCtapHidError, {protocol::kCtapHidErrInvalidLength});
      }
      // The empty check above is what makes request[0] in HandleCtap2 readable.
      return HandleCtap2(config, request.payload);
    default: return Answer(protocol::kCtapHidError, {protocol::kCtapHidErrInvalidCommand});
  }
}

Reply Authenticator::HandleApdu(SimKeyConfig& config, uint8_t command,
                                std::span<const uint8_t> bytes) {
  const std::optional<Apdu> apdu = ParseApdu(bytes);
  // A malformed APDU still answers on the same CTAPHID command, with only a status word.
  if (!apdu) return Answer(command, ApduResponse({}, protocol::kSwWrongLength));
  if (auto answer = applets_.Handle(*apdu, config)) return Answer(command, std::move(*answer));
  if (auto answer = HandleConfigRead(*apdu, config)) return Answer(command, std::move(*answer));
  if (apdu->cla == 0x00 && apdu->ins == protocol::kInsGetResponse) {
    return Answer(command, GetResponse(*apdu));
  }
  if (apdu->cla == 0x00 && apdu->ins == protocol::kInsU2fRegister) {
    return Answer(command, Chain(u2f_->Register(config, *apdu), config.u2fChainChunk));
  }
  if (apdu->cla == 0x00 && apdu->ins == protocol::kInsU2fVersion) {
    static constexpr uint8_t kVersion[] = {'U', '2', 'F', '_', 'V', '2'};
    return Answer(command, ApduResponse(kVersion, protocol::kSwSuccess));
  }
  // This check runs only after every known command: a class other than 00 or 80 is refused by
  // class, anything else by instruction.
  if (apdu->cla != 0x00 && apdu->cla != 0x80) {
    return Answer(command, ApduResponse({}, protocol::kSwClaNotSupported));
  }
  return Answer(command, ApduResponse({}, protocol::kSwInsNotSupported));
}

Reply Authenticator::HandleCtap2(SimKeyConfig& config, std::span<const uint8_t> request) {
  switch (request[0]) {
    case protocol::kCtap2GetInfo: {
      std::vector<uint8_t> payload{protocol::kCtap2Ok};
      const std::vector<uint8_t> info = EncodeGetInfo(config);
      payload.insert(payload.end(), info.begin(), info.end());
      return Answer(protocol::kCtapHidCbor, std::move(payload));
    }
    case protocol::kCtap2ClientPin: {
      ClientPinAnswer answer = pin_->Handle(config, request.subspan(1));
      Reply reply = Answer(protocol::kCtapHidCbor, std::move(answer.payload));
      // A finger on the sensor: the key says it waits for the user, as for a touch.
      if (answer.waitMs > 0) {
        reply.waitMs = answer.waitMs;
        reply.waitStatus = protocol::kKeepaliveUserPresenceNeeded;
      }
      return reply;
    }
    case protocol::kCtap2MakeCredential: {
      // signCount_ is passed by pointer, so the counter carries across makeCredential calls on
      // this authenticator.
      MakeCredentialResult result =
          MakeCredential(config, request.subspan(1), *pin_, *rng_, &signCount_);
      Reply reply = Answer(protocol::kCtapHidCbor, std::move(result.payload));
      if (result.needsTouch) {
        reply.waitMs = config.touchDelayMs;
        reply.waitStatus = protocol::kKeepaliveUserPresenceNeeded;
      }
      return reply;
    }
    default: return Answer(protocol::kCtapHidCbor, {protocol::kCtap2ErrInvalidCommand});
  }
}

std::vector<uint8_t> Authenticator::Chain(std::vector<uint8_t> answer, size_t chunk) {
  // answer: data then status word. A successful answer longer than `chunk` is announced with
  // 61XX alone and handed out in pieces of at most `chunk` bytes on GET RESPONSE, the way a card
  // behind a T=0 reader chains.
  if (chunk == 0 || answer.size() < 2 || answer.size() - 2 <= chunk ||
      StatusWordOf(answer) != protocol::kSwSuccess) {
    // An unchained answer discards anything still owed from an earlier chained one.
    chained_.clear();
    return answer;
  }
  chunk_ = chunk;
  chained_.assign(answer.begin(), answer.end() - 2);
  const size_t next = std::min(chained_.size(), chunk_);
  // Worked case: 600 data bytes with chunk 256 keep all 600 in chained_ and return only 61 00.
  return ApduResponse({}, BytesRemaining(next));
}

std::vector<uint8_t> Authenticator::GetResponse(const Apdu& apdu) {
  if (chained_.empty()) return ApduResponse({}, protocol::kSwConditionsNotSatisfied);
  // Without Le the host gets up to 256 bytes, and a piece never exceeds chunk_ either.
  const size_t want = apdu.hasLe && apdu.le != 0 ? apdu.le : 256;
  const size_t take = std::min({want, chunk_, chained_.size()});
  std::vector<uint8_t> data(chained_.begin(), chained_.begin() + static_cast<std::ptrdiff_t>(take));
  chained_.erase(chained_.begin(), chained_.begin() + static_cast<std::ptrdiff_t>(take));
  if (chained_.empty()) return ApduResponse(data, protocol::kSwSuccess);
  const size_t next = std::min(chained_.size(), chunk_);
  // Continuing 600 bytes at 256 a time: 256 leave 344 (61 00), 256 more leave 88 (61 58), and the
  // last 88 end with the success status.
  return ApduResponse(data, BytesRemaining(next));
}

base::SecureBuffer Authenticator::PinTokenForTest() const {
  // This is empty before any token has been issued.
  return base::SecureBuffer(pin_->token().span());
}

}  // namespace tolvane::simkey
