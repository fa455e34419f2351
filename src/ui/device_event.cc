/*
 * Turns device-change notifications into surveys of the keys. OnDeviceChange traces each
 * notification and, using the last event type that state_ keeps, tells whether the type changed.
 * ParseDeviceEvent decides from the event type and the interface name whether a survey is due, and
 * takes the vendor and product id text out of the name; HandleDeviceEvent waits kSurveyDelayMs on
 * state_'s clock before surveying that target.
 */
#include "base/text.h"
#include "base/trace.h"
#include "ui/window_logic.h"

namespace tolvane::ui {

namespace {

constexpr uint32_t kDeviceChangeMessage = 0x0219;
constexpr size_t kMinimumNameLength = 25;

// The (up to) four characters after the first occurrence of `marker`, or "".
std::string IdAfter(const std::string& name, const char* marker) {
  // The text taken starts four characters past the marker's start, so this fits only
  // four-character markers like the two used below; a marker at the end of the name gives a
  // shorter or empty result.
  const size_t at = name.find(marker);
  if (at == std::string::npos) return {};
  return name.substr(at + 4, 4);
}

}  // namespace

bool WindowLogic::OnDeviceChange(uint32_t eventType, uint64_t lparam) {
  base::Trace(base::Format("message: %08x, wparam: %08x, lparam: %08x\r\n", kDeviceChangeMessage,
                           eventType, static_cast<uint32_t>(lparam)));
  // Only a change of type counts: an arrival right after an arrival returns false. The lparam is
  // traced but plays no part.
  if (eventType == state_.LastDeviceEvent) return false;
  state_.LastDeviceEvent = eventType;
  return true;
}

DeviceEventTarget WindowLogic::ParseDeviceEvent(uint32_t eventType,
                                                const std::string& interfaceName) {
  DeviceEventTarget target;
  if (eventType != kDeviceArrival && eventType != kDeviceRemoveComplete) return target;
  base::Trace(base::Format("nEventType: %08x", eventType));
  // Names shorter than 25 characters are not surveyed; a name lacking either marker is still
  // surveyed, with that id left empty.
  if (interfaceName.size() < kMinimumNameLength) return target;
  target.survey = true;
  target.vendorIdText = IdAfter(interfaceName, "VID_");
  target.productIdText = IdAfter(interfaceName, "PID_");
  return target;
}

int WindowLogic::HandleDeviceEvent(uint32_t eventType, const std::string& interfaceName) {
  const DeviceEventTarget target = ParseDeviceEvent(eventType, interfaceName);
  if (!target.survey) return 0;
  state_.clock.SleepMs(kSurveyDelayMs);
  SurveyDeviceEvent(target);
  return 1;
}

}  // namespace tolvane::ui
