#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/failure.h"
#include "transport/key_session.h"

namespace tolvane::survey {

// Each query talks to the key of `session` and gives the text of its row: upper-case hexadecimal
// digits. When it has none: the exchange's failure; kIsoStatus (code: the word) when the key
// refused a command the query cannot do without; kTooLarge for an answer longer than the query's
// rule allows; kMalformed when the key answered, but too little or not as expected.
using VendorQuery = base::Result<std::string> (*)(transport::KeySession&);

// CLA 80 INS E2: the version of the applet selected at that moment.
inline constexpr std::array<uint8_t, 11> AppletVersionCommand = {0x80, 0xE2, 0x80, 0x00, 0x05, 0xDF,
                                                                 0xFF, 0x02, 0x80, 0x01, 0x00};

// SELECT of the identify applet; the answer bytes (16 to 30 of them) and "9000".
base::Result<std::string> QueryIdentifyData(transport::KeySession& session);
// The fingerprint module's version command; bytes 5 and 6 of its 7-byte answer.
base::Result<std::string> QueryFingerprintVersion(transport::KeySession& session);
// SELECT of an applet, then AppletVersionCommand; bytes 8 and 9 of the version answer.
base::Result<std::string> QueryWinHelloVersion(transport::KeySession& session);
base::Result<std::string> QueryOtpVersion(transport::KeySession& session);
base::Result<std::string> QueryPivVersion(transport::KeySession& session);
base::Result<std::string> QueryGidsVersion(transport::KeySession& session);
base::Result<std::string> QueryU2fVersion(transport::KeySession& session);
// SELECT of the NFC Forum NDEF application; an empty text when it is there.
base::Result<std::string> QueryNdefPresence(transport::KeySession& session);

}  // namespace tolvane::survey
