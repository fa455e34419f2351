#pragma once

#include <string>
#include <vector>

#include "transport/device_node_probe.h"
#include "transport/hid_device_list.h"

namespace tolvane::survey {

// Who reads the explanation: the command line names its option, the window its menu item.
enum class DiagnosisAudience { kCommandLine, kWindow };

// Why no key was surveyed, one or two lines for each FIDO interface that enumeration saw and
// did not take: another maker's key, or one the system would not let us open (for a refused
// permission, what `probe` finds about the node). No lines when there was no FIDO interface at
// all. Every text from the key or the system is sanitised.
std::vector<std::string> DiagnoseNoKey(const std::vector<transport::InterfaceState>& interfaces,
                                       transport::DeviceNodeProbe& probe,
                                       DiagnosisAudience audience);

// The state of one interface in a word or two: "accepted", "other maker", "permission denied",
// "busy", "gone" or "cannot open".
std::string InterfaceStateText(const transport::InterfaceState& state);

// The system's text for an errno value of a refused open; "" for 0.
std::string OpenErrorText(int error);

// "ABCD:1234".
std::string VendorProductText(uint16_t vendorId, uint16_t productId);

}  // namespace tolvane::survey
