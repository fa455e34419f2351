/*
 * Answers a few vendor APDUs from the applet profiles in SimKeyConfig. SELECT by name records the
 * AID in selected_ when its configured answer is success, the version command answers from the
 * profile of that AID, and the fingerprint version command answers from the config alone. Handle
 * returns nullopt for any other APDU so the caller can pass it on; Reset forgets the selection.
 */
#include "simkey/vendor_applets.h"

#include <algorithm>

#include "protocol/iso7816.h"

namespace tolvane::simkey {
namespace {

bool IsVersionCommand(const Apdu& apdu) {
  static constexpr uint8_t kTag[] = {0xDF, 0xFF, 0x02, 0x80, 0x01};
  // The data must equal kTag exactly, in length as well as byte for byte.
  return apdu.cla == 0x80 && apdu.ins == 0xE2 && apdu.p1 == 0x80 && apdu.p2 == 0x00 &&
         std::equal(apdu.data.begin(), apdu.data.end(), std::begin(kTag), std::end(kTag));
}

const AppletProfile* FindApplet(const SimKeyConfig& config, std::span<const uint8_t> aid) {
  for (const AppletProfile* applet : config.applets.All()) {
    // Absent applets and empty AIDs never match, and the AID must match in full, not as a prefix.
    if (applet->present && !applet->aid.empty() &&
        std::equal(aid.begin(), aid.end(), applet->aid.begin(), applet->aid.end())) {
      return applet;
    }
  }
  return nullptr;
}

std::vector<uint8_t> Answer(const ApduAnswer& answer) {
  return ApduResponse(answer.data, answer.status);
}

}  // namespace

std::optional<std::vector<uint8_t>> VendorApplets::Handle(const Apdu& apdu,
                                                          const SimKeyConfig& config) {
  if (apdu.cla == 0x00 && apdu.ins == protocol::kInsSelect && apdu.p1 == protocol::kSelectByName) {
    const AppletProfile* applet = FindApplet(config, apdu.data);
    if (applet == nullptr) return ApduResponse({}, protocol::kSwFileNotFound);
    // A SELECT answered with a failure status leaves the earlier selection in place.
    if (applet->select.status == protocol::kSwSuccess) selected_ = applet->aid;
    return Answer(applet->select);
  }
  if (IsVersionCommand(apdu)) {
    // The selected AID is looked up again in the current config, so a profile no longer present
    // there gives conditions-not-satisfied.
    const AppletProfile* applet = selected_.empty() ? nullptr : FindApplet(config, selected_);
    if (applet == nullptr) return ApduResponse({}, protocol::kSwConditionsNotSatisfied);
    if (!applet->version) return ApduResponse({}, protocol::kSwInsNotSupported);
    return Answer(*applet->version);
  }
  if (apdu.cla == 0x80 && apdu.ins == 0xE3 && apdu.p1 == 0x00 && apdu.p2 == 0x00) {
    if (!config.fingerprintVersion) return ApduResponse({}, protocol::kSwInsNotSupported);
    return Answer(*config.fingerprintVersion);
  }
  return std::nullopt;
}

}  // namespace tolvane::simkey
