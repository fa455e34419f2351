#include "simkey/config_block.h"

#include "protocol/iso7816.h"

namespace tolvane::simkey {

std::optional<std::vector<uint8_t>> HandleConfigRead(const Apdu& apdu, const SimKeyConfig& config) {
  bool enabled = false;
  if (apdu.cla == 0x80 && apdu.ins == 0xE3 && apdu.p1 == 0xEE && apdu.p2 == 0x80) {
    enabled = config.configReadPrimary;
  } else if (apdu.cla == 0x80 && apdu.ins == 0x97 && apdu.p1 == 0x00 && apdu.p2 == 0x80) {
    enabled = config.configReadFallback;
  } else {
    return std::nullopt;
  }
  if (!enabled) return ApduResponse({}, protocol::kSwInsNotSupported);
  return ApduResponse(config.configBlock, protocol::kSwSuccess);
}

std::vector<uint8_t> DemoConfigBlock() {
  return {
      0x01, 0x2C,                    // header, not interpreted
      0x81, 0x03, 0x02, 0x03, 0x05,  // product 5, models 3 and 2
      0x82, 0x0C, 'T',  'D',  '2',  '4',  '0',  '5',  '1',  '7', '0', '0', '4', '2',  // serial
      0x83, 0x02, 0x00, 0x00,                                // standard edition
      0x84, 0x03, 0x01, 0x02, 0x03,                          // COS 1.2.3
      0x85, 0x07, 0x20, 0x24, 0x05, 0x17, 0x10, 0x30, 0x45,  // 2024-05-17 10:30:45
      0x86, 0x01, 0x30,                                      // KB+FIDO
      0x8A,                                                  // not a tag: skipped alone
      0x87, 0x07, 0x00, 0x01, 0x00, 0x01, 0x00, 0x3F, 0x06,  // PIN 6..63, digit + upper
      0x88, 0x01, 0x00,                                      // alwaysUv off, configurable
      0x89, 0x02, 0x00, 0x00,                                // EA off, configurable
      0x90, 0x01, 0x00,                                      // noMcGaPermissionsWithClientPin
      0x91, 0x01, 0x01,                                      // client PIN
      0x92, 0x03, 0x05, 0x02, 0x07,                          // build 5.2.7
      0x93, 0x01, 0x00,                                      // LED off when idle
      0x94, 0x01, 0x21,                                      // USB and NFC
  };
}

}  // namespace tolvane::simkey
