#pragma once

#include <cstdint>

// CTAP2 (CTAP 2.1, sections 6 and 8): the authenticator command bytes, clientPIN's subcommands and
// the status codes we send, compare or name.
namespace tolvane::protocol {

// Authenticator commands: the first byte of a CTAPHID CBOR request.
inline constexpr uint8_t kCtap2MakeCredential = 0x01;
inline constexpr uint8_t kCtap2GetAssertion = 0x02;
inline constexpr uint8_t kCtap2GetInfo = 0x04;
inline constexpr uint8_t kCtap2ClientPin = 0x06;
inline constexpr uint8_t kCtap2Reset = 0x07;
inline constexpr uint8_t kCtap2GetNextAssertion = 0x08;
inline constexpr uint8_t kCtap2BioEnrollment = 0x09;
inline constexpr uint8_t kCtap2CredentialManagement = 0x0A;
inline constexpr uint8_t kCtap2Selection = 0x0B;
inline constexpr uint8_t kCtap2LargeBlobs = 0x0C;
inline constexpr uint8_t kCtap2Config = 0x0D;

// authenticatorClientPIN subCommand values (request member 2).
inline constexpr uint32_t kClientPinGetPinRetries = 0x01;
inline constexpr uint32_t kClientPinGetKeyAgreement = 0x02;
inline constexpr uint32_t kClientPinSetPin = 0x03;
inline constexpr uint32_t kClientPinChangePin = 0x04;
inline constexpr uint32_t kClientPinGetPinToken = 0x05;
inline constexpr uint32_t kClientPinGetPinUvAuthTokenUsingUvWithPermissions = 0x06;
inline constexpr uint32_t kClientPinGetUvRetries = 0x07;
inline constexpr uint32_t kClientPinGetPinUvAuthTokenUsingPinWithPermissions = 0x09;

// pinUvAuthProtocol (request member 1) of PIN/UV auth protocols one and two.
inline constexpr uint32_t kPinUvAuthProtocolOne = 1;
inline constexpr uint32_t kPinUvAuthProtocolTwo = 2;

// Status codes: the first byte of every CTAP2 response (CTAP 2.1, 8.2).
inline constexpr uint8_t kCtap2Ok = 0x00;
inline constexpr uint8_t kCtap2ErrInvalidCommand = 0x01;
inline constexpr uint8_t kCtap2ErrInvalidParameter = 0x02;
inline constexpr uint8_t kCtap2ErrInvalidLength = 0x03;
inline constexpr uint8_t kCtap2ErrCborUnexpectedType = 0x11;
inline constexpr uint8_t kCtap2ErrInvalidCbor = 0x12;
inline constexpr uint8_t kCtap2ErrMissingParameter = 0x14;
inline constexpr uint8_t kCtap2ErrUnsupportedAlgorithm = 0x26;
inline constexpr uint8_t kCtap2ErrOperationDenied = 0x27;
inline constexpr uint8_t kCtap2ErrKeepaliveCancel = 0x2D;  // the host sent CTAPHID CANCEL
inline constexpr uint8_t kCtap2ErrNotAllowed = 0x30;
inline constexpr uint8_t kCtap2ErrPinInvalid = 0x31;
inline constexpr uint8_t kCtap2ErrPinBlocked = 0x32;
inline constexpr uint8_t kCtap2ErrPinAuthInvalid = 0x33;
inline constexpr uint8_t kCtap2ErrPinAuthBlocked = 0x34;
inline constexpr uint8_t kCtap2ErrPinNotSet = 0x35;
inline constexpr uint8_t kCtap2ErrPinRequired = 0x36;
inline constexpr uint8_t kCtap2ErrPinTokenExpired = 0x38;
inline constexpr uint8_t kCtap2ErrUvBlocked = 0x3C;
inline constexpr uint8_t kCtap2ErrInvalidSubcommand = 0x3E;
inline constexpr uint8_t kCtap2ErrUvInvalid = 0x3F;
inline constexpr uint8_t kCtap2ErrUnauthorizedPermission = 0x40;
inline constexpr uint8_t kCtap2ErrOther = 0x7F;

}  // namespace tolvane::protocol
