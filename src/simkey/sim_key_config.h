#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/ctaphid.h"
#include "protocol/iso7816.h"
#include "transport/hid_port.h"

namespace tolvane::simkey {

// One HID interface of the simulated device. Only FIDO interfaces speak CTAPHID; the others
// accept writes and never answer.
struct SimInterface {
  transport::HidInterfaceInfo info;
  bool fido = true;
};

// Data and status word of one ISO 7816 answer.
struct ApduAnswer {
  std::vector<uint8_t> data;
  uint16_t status = protocol::kSwSuccess;
};

// A smart-card applet: found by SELECT when present, then answers the applet version command.
struct AppletProfile {
  std::vector<uint8_t> aid;
  bool present = true;
  ApduAnswer select;
  std::optional<ApduAnswer> version;  // none: the version command is not supported (6D00)
};

struct Applets {
  AppletProfile identify;
  AppletProfile winHello;
  AppletProfile otp;
  AppletProfile piv;
  AppletProfile gids;
  AppletProfile ndef;
  AppletProfile fido;  // the FIDO U2F application, also selected before CTAP2 traffic

  std::array<AppletProfile*, 7> All() {
    return {&identify, &winHello, &otp, &piv, &gids, &ndef, &fido};
  }
  std::array<const AppletProfile*, 7> All() const {
    return {&identify, &winHello, &otp, &piv, &gids, &ndef, &fido};
  }
};

// One message the host sent, as the key assembled it.
struct SimRequest {
  std::array<uint8_t, 4> channel{};
  uint8_t command = 0;
  std::vector<uint8_t> payload;
};

// Overrides for matching requests, checked before the authenticator sees them.
enum class RuleAction {
  kReplace,  // answer with `payload` verbatim
  kRefuse,   // answer with `status` alone
  kDrop,     // never answer
};

struct AnswerRule {
  uint8_t command = 0;          // CTAPHID command to match (0x83, 0x90, ...); 0 matches any
  std::vector<uint8_t> prefix;  // the request payload must start with these bytes
  RuleAction action = RuleAction::kReplace;
  // kReplace: the whole response payload (for MSG: data then status word; for a CTAP2 command:
  // status byte then CBOR).
  std::vector<uint8_t> payload;
  // kRefuse: an ISO 7816 status word for APDUs, or a CTAP status (low byte) for CTAP2 commands.
  uint16_t status = 0;
  int uses = -1;  // answers left before the rule retires; -1 = never retires

  static AnswerRule Replace(uint8_t command, std::vector<uint8_t> prefix,
                            std::vector<uint8_t> payload, int uses = -1);
  static AnswerRule Refuse(uint8_t command, std::vector<uint8_t> prefix, uint16_t status,
                           int uses = -1);
  static AnswerRule Drop(uint8_t command, std::vector<uint8_t> prefix, int uses = -1);
};

// What a request hook decides: answer `payload` with `command`, or stay silent.
struct HookAnswer {
  bool drop = false;
  uint8_t command = 0;  // 0: the request's own command
  std::vector<uint8_t> payload;
};

// Runs before the rules, under the key's lock: it must not call back into the key. Returning
// nothing passes the request on.
using RequestHook = std::function<std::optional<HookAnswer>(const SimRequest&)>;

// Misbehaviour at the CTAPHID framing level. Unless said otherwise a fault applies to every answer
// except the answer to INIT, so that the host can still allocate its channel.
struct FrameFaults {
  int keepalivesBeforeAnswer = 0;
  // A CTAPHID keepalive status: processing, or user presence needed.
  uint8_t keepaliveStatus = protocol::kKeepaliveProcessing;
  int emptyReportsBeforeAnswer = 0;             // reports whose length field is 0
  int foreignChannelReportsBeforeAnswer = 0;    // one-byte answers on a channel never allocated
  std::optional<uint16_t> lengthFieldOverride;  // the initial packet claims this total length
  bool continuationOutOfSequence = false;       // continuation packets numbered from 1, not 0
  bool keepalivesForever = false;               // until the host cancels
  bool silenceForever = false;
  std::optional<uint8_t> errorFrameForEveryCommand;  // CTAPHID error code
  bool wrongInitNonce = false;                       // INIT answers carry a different nonce
  // Reports (written or read, all handles) that still get through; the next one fails with -1
  // and the key is gone from then on. -1: never.
  int disconnectAfterReports = -1;
  int affectedAnswers = -1;  // how many answers the per-answer faults touch; -1 = all

  bool initSilent = false;  // INIT is never answered either
  bool answerOnForeignChannel =
      false;                          // every report of an answer goes to a channel never allocated
  bool emptyReportsForever = false;   // reports whose length field is 0, until the host cancels
  bool continuationRepeated = false;  // the first continuation packet is sent twice
  int answerPacketLimit = -1;         // an answer stops after this many packets; -1: never
  // The key is gone when the host writes a continuation packet of a request, or reads one of an
  // answer: the write or read fails with -1 and every later one too.
  bool unplugDuringRequest = false;
  bool unplugDuringAnswer = false;
  // The key is gone when the host writes the first packet of a request (INIT aside): that write
  // fails with -1, and every later one too. appliesTo sees what the packet carries.
  bool unplugAtRequest = false;
  // When set, the faults above (and affectedAnswers' count) touch only the requests it accepts;
  // unplugDuringRequest sees the request as far as it has arrived. Runs under the key's lock.
  std::function<bool(const SimRequest&)> appliesTo;
};

// A fingerprint sensor: getInfo says "uv" true and getPinUvAuthTokenUsingUvWithPermissions
// waits for the finger.
struct SimFingerprint {
  int delayMs = 0;      // how long the user takes, the key sending keepalives meanwhile
  uint8_t refusal = 0;  // 0: the finger matches; else the CTAP status of the refusal (UV_INVALID,
                        // UV_BLOCKED, OPERATION_DENIED, ...)
};

enum class AttestationFormat {
  kPacked,  // x5c with the attestation certificate, signed with the attestation key
  kSelf,    // packed without x5c, signed with the credential key
  kNone,    // "none" with an empty statement
};

struct SimKeyConfig {
  // HID
  std::vector<SimInterface> interfaces;  // empty: no key attached
  bool reportLengthsAvailable = true;
  size_t inputReportLength = 65;
  size_t outputReportLength = 65;
  int keepaliveIntervalMs = 100;

  // CTAPHID INIT answer: protocol version, device version, capabilities
  uint8_t ctaphidProtocol = 2;
  std::array<uint8_t, 3> deviceVersion{5, 2, 7};
  uint8_t capabilities = 0x05;  // WINK | CBOR
  bool ctap2Supported = true;   // false: CTAPHID CBOR is refused with an error frame

  // Vendor APDUs
  Applets applets;
  std::optional<ApduAnswer> fingerprintVersion;  // 80 E3 00 00 00; none: 6D00
  std::vector<uint8_t> configBlock;              // what both read commands return
  bool configReadPrimary = true;                 // 80 E3 EE 80 00 answered
  bool configReadFallback = true;                // 80 97 00 80 00 answered

  // CTAP2
  std::array<uint8_t, 16> aaguid{};
  std::optional<std::array<uint8_t, 16>> certificateAaguid;  // none: the same as `aaguid`
  bool pinSet = true;
  std::string pin = "123456";
  int pinRetries = 8;  // live counter: decremented by every wrong PIN, reset by the right one
  int maxPinRetries = 8;
  size_t pinTokenLength = 32;  // protocol one only; protocol two's tokens are 32 bytes
  // getInfo member 6, in the key's order of preference; the key refuses any other protocol.
  std::vector<uint32_t> pinUvAuthProtocols{2, 1};
  // The option pinUvAuthToken: the CTAP 2.1 token subcommands with permissions (6 and 9).
  bool pinUvAuthToken = true;
  std::optional<SimFingerprint> fingerprint;  // none: no built-in user verification
  int touchDelayMs = 0;  // makeCredential waits this long for the user, sending keepalives
  AttestationFormat attestation = AttestationFormat::kPacked;
  std::optional<std::vector<std::vector<uint8_t>>> x5c;  // none: the generated certificate

  // U2F
  int u2fTouchDelayMs = 0;  // REGISTER answers 6985 until this long after the first attempt
  bool u2fRefuseExtendedLength = false;  // extended APDUs answered 6700
  size_t u2fChainChunk = 0;              // nonzero: answers cut into 61XX / GET RESPONSE pieces

  // Test hooks
  std::vector<AnswerRule> rules;
  RequestHook hook;
  FrameFaults faults;
};

}  // namespace tolvane::simkey
