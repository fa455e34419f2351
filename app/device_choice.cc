/*
 * Picks the key a run works with: DeviceChoiceText gives the text, from --device or else
 * TOLVANE_DEVICE, and ApplyDeviceChoice enumerates the keys now present and tells the session
 * which one to take. The session must be the one the later survey uses, since the choice is kept
 * there.
 */
#include "device_choice.h"

#include <cstdlib>

#include "base/text.h"
#include "exit_codes.h"
#include "transport/key_choice.h"

namespace tolvane::app {

// A non-empty --device wins even when TOLVANE_DEVICE is set; both absent gives empty, which
// ApplyDeviceChoice takes as no choice.
std::string DeviceChoiceText(const Options& options) {
  if (!options.device.empty()) return options.device;
  const char* environment = std::getenv("TOLVANE_DEVICE");
  return environment == nullptr ? std::string() : std::string(environment);
}

int ApplyDeviceChoice(const std::string& text, transport::HidDeviceList& session,
                      std::string* message) {
  if (text.empty()) return kExitOk;
  session.SetTransportReady(true);
  transport::EnumerateDevices(session);
  // The index and candidates returned refer to the records just enumerated, so they are read from
  // session.records() unchanged.
  const transport::KeyChoice choice = transport::ChooseKey(session.records(), text);
  // The text may come from the environment: it is escaped like anything else from outside.
  const std::string quoted = "'" + base::SanitizeUntrustedText(text) + "'";
  switch (choice.result) {
    case transport::KeyChoice::Result::kFound:
      session.ChooseKey(session.records()[choice.index].path);
      return kExitOk;
    case transport::KeyChoice::Result::kNone:
      *message = "no key matches " + quoted + "; 'tolvane devices' lists them";
      return kExitNoKey;
    case transport::KeyChoice::Result::kAmbiguous: break;
  }
  *message = quoted + " names several keys; choose one by its number or path:";
  // Each candidate is shown numbered from 1: the record at index 0 is listed as 1, the number the
  // message asks for.
  for (const size_t index : choice.candidates) {
    const transport::DeviceRecord& key = session.records()[index];
    *message += base::Format("\n  %zu  %s  %04X:%04X  %s", index + 1,
                             base::SanitizeUntrustedText(key.path).c_str(), key.vendorId,
                             key.productId, key.productName.c_str());
    if (!key.serial.empty()) *message += "  serial " + key.serial;
  }
  // Several matches are a usage error, not a missing key.
  return kExitUsage;
}

}  // namespace tolvane::app
