/*
 * Turns raw command bytes into an Apdu by telling the four ISO 7816-4 cases apart, in short or
 * extended form, from the total length alone. It also builds responses as data followed by a
 * two-byte status word. The parsed data field is a subspan of the input, so the input buffer must
 * outlive the Apdu.
 */
#include "simkey/apdu.h"

namespace tolvane::simkey {

std::optional<Apdu> ParseApdu(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  Apdu apdu;
  apdu.cla = bytes[0];
  apdu.ins = bytes[1];
  apdu.p1 = bytes[2];
  apdu.p2 = bytes[3];
  const size_t n = bytes.size();
  if (n == 4) return apdu;
  if (n == 5) {
    apdu.hasLe = true;
    // A single byte after the header is a short Le, and zero stands for 256.
    apdu.le = bytes[4] == 0 ? 256 : bytes[4];
    return apdu;
  }
  if (bytes[4] != 0) {
    const size_t lc = bytes[4];
    // Short Lc: with Lc 3, eight bytes in all carry data only, and nine bytes add a trailing Le
    // byte.
    if (n == 5 + lc) {
      apdu.data = bytes.subspan(5, lc);
      return apdu;
    }
    if (n == 6 + lc) {
      apdu.data = bytes.subspan(5, lc);
      apdu.hasLe = true;
      apdu.le = bytes[5 + lc] == 0 ? 256 : bytes[5 + lc];
      return apdu;
    }
    return std::nullopt;
  }
  // Extended form: a zero byte, then two-byte lengths.
  if (n < 7) return std::nullopt;
  apdu.extended = true;
  const size_t value = (static_cast<size_t>(bytes[5]) << 8) | bytes[6];
  if (n == 7) {
    apdu.hasLe = true;
    apdu.le = value == 0 ? 65536 : static_cast<uint32_t>(value);
    return apdu;
  }
  // An extended Lc of zero followed by more bytes matches no case.
  if (value == 0) return std::nullopt;
  if (n == 7 + value) {
    apdu.data = bytes.subspan(7, value);
    return apdu;
  }
  if (n == 9 + value) {
    apdu.data = bytes.subspan(7, value);
    apdu.hasLe = true;
    const uint32_t le = (static_cast<uint32_t>(bytes[7 + value]) << 8) | bytes[8 + value];
    apdu.le = le == 0 ? 65536 : le;
    return apdu;
  }
  return std::nullopt;
}

std::vector<uint8_t> ApduResponse(std::span<const uint8_t> data, uint16_t status) {
  std::vector<uint8_t> out(data.begin(), data.end());
  // The status goes high byte first, so 0x9000 becomes 90 00.
  out.push_back(static_cast<uint8_t>(status >> 8));
  out.push_back(static_cast<uint8_t>(status));
  return out;
}

}  // namespace tolvane::simkey
