#pragma once

#include <cstdint>

// ISO 7816-4 as it travels in CTAPHID MSG (and the FIDO applet SELECT in CTAPHID CBOR): the status
// words and instruction bytes we send, compare or answer with.
namespace tolvane::protocol {

// Status words (SW1 SW2), the last two bytes of every response APDU.
inline constexpr uint16_t kSwSuccess = 0x9000;
inline constexpr uint16_t kSwWrongLength = 0x6700;
inline constexpr uint16_t kSwConditionsNotSatisfied = 0x6985;  // U2F: test of user presence
inline constexpr uint16_t kSwWrongData = 0x6A80;
inline constexpr uint16_t kSwFileNotFound = 0x6A82;  // SELECT: no such application
inline constexpr uint16_t kSwInsNotSupported = 0x6D00;
inline constexpr uint16_t kSwClaNotSupported = 0x6E00;
inline constexpr uint16_t kSwNoPreciseDiagnosis = 0x6F00;
// SW1 of 61XX: the command succeeded and XX more bytes (00 for 256) wait for GET RESPONSE.
inline constexpr uint8_t kSwBytesRemaining = 0x61;

// Instruction bytes (INS) of class 00.
inline constexpr uint8_t kInsSelect = 0xA4;
inline constexpr uint8_t kInsGetResponse = 0xC0;
inline constexpr uint8_t kInsU2fRegister = 0x01;  // FIDO U2F raw messages
inline constexpr uint8_t kInsU2fVersion = 0x03;
// P1 of SELECT: select by DF name (an application identifier).
inline constexpr uint8_t kSelectByName = 0x04;

}  // namespace tolvane::protocol
