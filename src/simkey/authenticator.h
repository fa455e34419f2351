#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/secure_buffer.h"
#include "protocol/ctaphid.h"
#include "simkey/apdu.h"
#include "simkey/sim_key_config.h"
#include "simkey/vendor_applets.h"

namespace tolvane::simkey {

// What the authenticator makes of one request.
struct Reply {
  bool silent = false;  // no answer at all
  uint8_t command = 0;  // CTAPHID command of the answer
  std::vector<uint8_t> payload;
  int waitMs = 0;            // the user's touch: keepalives for this long before the answer
  bool waitForever = false;  // keepalives until the host cancels
  uint8_t waitStatus = protocol::kKeepaliveUserPresenceNeeded;  // keepalive status meanwhile
};

class ClientPin;
class Drbg;
class U2fRegistration;

// The authenticator behind the CTAPHID framing: APDUs over MSG (and the FIDO SELECT over CBOR),
// CTAP2 commands over CBOR.
class Authenticator {
 public:
  Authenticator();
  ~Authenticator();
  Authenticator(const Authenticator&) = delete;
  Authenticator& operator=(const Authenticator&) = delete;

  // MSG, CBOR, PING and WINK requests. The config is mutable because the PIN retry counter
  // lives there.
  Reply Handle(SimKeyConfig& config, const SimRequest& request);

  // The PIN token issued by getPINToken (tests compute pinAuth with it).
  base::SecureBuffer PinTokenForTest() const;

 private:
  Reply HandleApdu(SimKeyConfig& config, uint8_t command, std::span<const uint8_t> bytes);
  Reply HandleCtap2(SimKeyConfig& config, std::span<const uint8_t> request);
  std::vector<uint8_t> Chain(std::vector<uint8_t> answer, size_t chunk);
  std::vector<uint8_t> GetResponse(const Apdu& apdu);

  VendorApplets applets_;
  std::unique_ptr<Drbg> rng_;
  std::unique_ptr<ClientPin> pin_;
  std::unique_ptr<U2fRegistration> u2f_;
  std::vector<uint8_t> chained_;  // data still owed to GET RESPONSE
  size_t chunk_ = 256;            // largest piece GET RESPONSE hands out
  uint32_t signCount_ = 0;
};

}  // namespace tolvane::simkey
