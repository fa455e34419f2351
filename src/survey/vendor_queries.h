#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "transport/hid_device_list.h"

namespace tolvane::survey {

// The text buffer every vendor query writes: a NUL-terminated text of upper-case hexadecimal
// digits. The caller zero-fills it before each query.
inline constexpr size_t kVendorTextSize = 100;
using VendorText = std::array<char, kVendorTextSize>;

// Results of the vendor queries. Each query talks to the selected key of `session`.
inline constexpr int kQueryTextWritten = 0;
inline constexpr int kQueryNothing = 1;   // no buffer, gateway failure, or first command refused
inline constexpr int kQueryTooShort = 2;  // the key answered, but too little or not as expected

// CLA 80 INS E2: the version of the applet selected at that moment.
inline constexpr std::array<uint8_t, 11> AppletVersionCommand = {0x80, 0xE2, 0x80, 0x00, 0x05, 0xDF,
                                                                 0xFF, 0x02, 0x80, 0x01, 0x00};

// SELECT of the identify applet; the answer bytes and "9000".
int QueryIdentifyData(transport::HidDeviceList& session, VendorText* text);
// The fingerprint module's version command; bytes 5 and 6 of its 7-byte answer.
int QueryFingerprintVersion(transport::HidDeviceList& session, VendorText* text);
// SELECT of an applet, then AppletVersionCommand; bytes 8 and 9 of the version answer.
int QueryWinHelloVersion(transport::HidDeviceList& session, VendorText* text);
int QueryOtpVersion(transport::HidDeviceList& session, VendorText* text);
int QueryPivVersion(transport::HidDeviceList& session, VendorText* text);
int QueryGidsVersion(transport::HidDeviceList& session, VendorText* text);
int QueryU2fVersion(transport::HidDeviceList& session, VendorText* text);
// SELECT of the NFC Forum NDEF application; writes no text.
int QueryNdefPresence(transport::HidDeviceList& session, VendorText* text);

}  // namespace tolvane::survey
