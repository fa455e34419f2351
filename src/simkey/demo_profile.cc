/*
 * Builds the demo key profiles. DemoProfile fills a SimKeyConfig with one FIDO HID interface, the
 * SELECT and version answers of each applet, the fingerprint module's version answer, the
 * configuration block and the AAGUID. InteractiveDemoProfile and ProtocolTwoOnlyProfile start from
 * it and change only the touch delays or the PIN/UV auth protocol list.
 */
#include "simkey/demo_profile.h"

#include "protocol/ctaphid.h"
#include "protocol/iso7816.h"
#include "simkey/config_block.h"

namespace tolvane::simkey {
namespace {

// Puts the five-byte vendor RID in front of `tail`, so a four-byte tail gives a nine-byte AID.
std::vector<uint8_t> WithVendorRid(std::initializer_list<uint8_t> tail) {
  // Reserved first: g++ 12 in release builds misreads the growth of a vector built from an
  // array as an out-of-bounds copy.
  std::vector<uint8_t> aid;
  aid.reserve(kDemoVendorRid.size() + tail.size());
  aid.insert(aid.end(), kDemoVendorRid.begin(), kDemoVendorRid.end());
  aid.insert(aid.end(), tail.begin(), tail.end());
  return aid;
}

// Every SELECT answers with `selectData` and success status; `version` stays empty for an applet
// without a version command.
AppletProfile Applet(std::vector<uint8_t> aid, std::vector<uint8_t> selectData,
                     std::optional<ApduAnswer> version) {
  AppletProfile applet;
  applet.aid = std::move(aid);
  applet.select = ApduAnswer{std::move(selectData), protocol::kSwSuccess};
  applet.version = std::move(version);
  return applet;
}

// The version command's answer from AppletVersionAnswer, with success status.
ApduAnswer Version(uint8_t major, uint8_t minor) {
  return ApduAnswer{AppletVersionAnswer(major, minor), protocol::kSwSuccess};
}

}  // namespace

std::vector<uint8_t> AppletVersionAnswer(uint8_t major, uint8_t minor) {
  return {0xDF,  0xFF,  0x0D, 0x80, 0x01, 0x00, 0x00, 0x00,
          major, minor, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

SimKeyConfig DemoProfile() {
  SimKeyConfig config;

  SimInterface fido;
  // "sim:0" is the path of the single interface; the FIDO usage page with usage 1 is what marks it
  // as a FIDO HID device.
  fido.info.path = "sim:0";
  fido.info.vendorId = kDemoVendorId;
  fido.info.productId = kDemoProductId;
  fido.info.release = kDemoRelease;
  fido.info.productName = kDemoProductName;
  fido.info.usagePage = protocol::kFidoUsagePage;
  fido.info.usage = 1;
  config.interfaces.push_back(fido);

  // `a` refers into config.applets, so each assignment below fills the returned profile directly.
  Applets& a = config.applets;
  // Chip platform identification: platform id, ids, firmware and mask revision.
  a.identify = Applet({0xA0, 0x00, 0x00, 0x01, 0x67, 0x41, 0x30, 0x00, 0xFF},
                      {0x01, 0x52, 0x1F, 0x19, 0x15, 0x00, 0x05, 0x27, 0x4A, 0x33, 0x52, 0x31, 0x38,
                       0x30, 0x00, 0x02, 0x07, 0x31},
                      std::nullopt);
  a.winHello = Applet(WithVendorRid({0x52, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x01, 0x01, 0x00}), {},
                      Version(0x01, 0x02));
  a.otp = Applet(WithVendorRid({0x83, 0x26, 0x01, 0x01}), {0x04, 0x03, 0x00}, Version(0x04, 0x03));
  a.piv = Applet({0xA0, 0x00, 0x00, 0x03, 0x08, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00},
                 {0x61, 0x11, 0x4F, 0x06, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00, 0x79, 0x07, 0x4F,
                  0x05, 0xA0, 0x00, 0x00, 0x03, 0x08},
                 Version(0x05, 0x07));
  a.gids = Applet({0xA0, 0x00, 0x00, 0x03, 0x97, 0x42, 0x54, 0x46, 0x59, 0x02, 0x01},
                  {0x61, 0x12, 0x4F, 0x0B, 0xA0, 0x00, 0x00, 0x03, 0x97, 0x42,
                   0x54, 0x46, 0x59, 0x02, 0x01, 0x73, 0x03, 0x40, 0x01, 0xC0},
                  Version(0x02, 0x00));
  // An empty SELECT answer and no version answer for this applet.
  a.ndef = Applet({0xD2, 0x76, 0x00, 0x00, 0x85, 0x01, 0x01}, {}, std::nullopt);
  a.fido = Applet({0xA0, 0x00, 0x00, 0x06, 0x47, 0x2F, 0x00, 0x01}, {'U', '2', 'F', '_', 'V', '2'},
                  Version(0x01, 0x05));

  // Fingerprint module: model bytes, then the version at bytes 5 and 6.
  config.fingerprintVersion =
      ApduAnswer{{0x46, 0x50, 0x4D, 0x01, 0x00, 0x03, 0x15}, protocol::kSwSuccess};
  config.configBlock = DemoConfigBlock();
  config.aaguid = kDemoAaguid;
  return config;
}

SimKeyConfig InteractiveDemoProfile() {
  SimKeyConfig config = DemoProfile();
  // The simulated user touches after 1500 ms, for both CTAP2 and U2F requests.
  config.touchDelayMs = 1500;
  config.u2fTouchDelayMs = 1500;
  return config;
}

SimKeyConfig ProtocolTwoOnlyProfile() {
  SimKeyConfig config = DemoProfile();
  // getInfo then lists only protocol 2 under key 6, and MakeCredential refuses a request naming
  // protocol 1 with an invalid-parameter status.
  config.pinUvAuthProtocols = {2};
  return config;
}

}  // namespace tolvane::simkey
