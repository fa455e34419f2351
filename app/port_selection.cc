/*
 * Chooses and builds the device port the options ask for, installs it in a HidDeviceList and wraps
 * it in a recorder when a recording is wanted. MakePort takes the first source that applies, in
 * the order demo key, several UDP endpoints, one UDP endpoint, replay file, then hidapi.
 * InstallPort applies the vendor filters, takes the made or given port and stores each stage in
 * InstalledPort for the caller. UtcTimestamp stamps the recording's header.
 */
#include "port_selection.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/calendar_time.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "transport/combined_port.h"
#include "transport/hid_device_list.h"
#include "transport/hidapi_port.h"
#include "transport/recording_file.h"
#include "transport/udp_port.h"
#include "version.h"

namespace tolvane::app {

namespace {
std::shared_ptr<transport::HidPort> MakePort(const Options& options, std::string* error,
                                             InstalledPort* installed) {
  if (options.demo) {
    // In the window the demo key waits for a "touch", so the touch prompt can be seen; the
    // command line answers at once.
    return std::make_shared<simkey::SimulatedKey>(options.command == Command::kWindow
                                                      ? simkey::InteractiveDemoProfile()
                                                      : simkey::DemoProfile());
  }
  if (options.udpEndpoints.size() > 1) {
    // One key per endpoint, each answering on its own port: the i-th --udp-listen, else 7112 + i.
    std::vector<std::shared_ptr<transport::HidPort>> ports;
    for (size_t i = 0; i < options.udpEndpoints.size(); ++i) {
      const auto& [host, devicePort] = options.udpEndpoints[i];
      // Example: three --udp and a single --udp-listen 9000 answer on 9000, kDefaultListenPort + 1
      // and kDefaultListenPort + 2.
      const size_t listen = i < options.udpListenPorts.size()
                                ? options.udpListenPorts[i]
                                : transport::UdpPort::kDefaultListenPort + i;
      // Checked in size_t before the narrowing cast, so a port that runs past 65535 becomes an
      // error instead of wrapping around.
      if (listen > 65535) {
        *error = "no answer port is left for --udp " + host + ":" + std::to_string(devicePort);
        return nullptr;
      }
      std::shared_ptr<transport::HidPort> port =
          transport::UdpPort::Create(host, devicePort, static_cast<uint16_t>(listen), error);
      // One failed endpoint fails the whole set; the ports made so far are released along with the
      // vector.
      if (!port) return nullptr;
      ports.push_back(std::move(port));
    }
    return std::make_shared<transport::CombinedPort>(std::move(ports));
  }
  if (options.udpHost) {
    return transport::UdpPort::Create(*options.udpHost, options.udpPort, options.udpListenPort,
                                      error);
  }
  if (!options.replayFile.empty()) {
    transport::Recording recording;
    if (!transport::LoadRecording(options.replayFile, &recording, error)) return nullptr;
    // Stored in installed only when the caller passed one, so that the caller can report the
    // replay's failures.
    std::shared_ptr<transport::ReplayPort> replay = transport::ReplayPort::Create(recording, error);
    if (replay && installed) installed->replay = replay;
    return replay;
  }
  return std::make_shared<transport::HidapiPort>();
}

}  // namespace

bool InstallPort(const Options& options, transport::HidDeviceList& devices, std::string* error,
                 InstalledPort* installed, std::unique_ptr<transport::RecordingSink> recording,
                 std::shared_ptr<transport::HidPort> given) {
  if (options.vendorIds)
    devices.SetAcceptedVendorIds(options.vendorIds->first, options.vendorIds->second);
  devices.SetAcceptAnyVendor(options.anyVendor);

  // A given port bypasses MakePort, so --demo, --udp and --replay are not consulted and
  // installed->replay stays unset.
  std::shared_ptr<transport::HidPort> port =
      given ? std::move(given) : MakePort(options, error, installed);
  if (!port) return false;
  if (installed) installed->plain = port;
  // A recording sink from the caller wins over --record; the --record file is created relative to
  // the current directory.
  if (!recording && !options.recordFile.empty()) {
    recording =
        transport::RecordingFile::Create(base::CurrentDirectory(), options.recordFile, error);
    if (!recording) return false;
  }
  if (recording) {
    auto recorder = std::make_shared<transport::RecordingPort>(
        std::move(port), std::move(recording), kVersionText, UtcTimestamp());
    if (installed) installed->recorder = recorder;
    port = std::move(recorder);
  }
  // The list receives the recorder when there is one, else the plain port.
  devices.SetPort(std::move(port));
  return true;
}

std::string UtcTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char text[32] = {};
  // An empty string stands for a failed UTC conversion or a result that did not fit the 32-byte
  // buffer.
  if (!base::ToUtcTime(now, &utc) ||
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
    return "";
  }
  return text;
}

}  // namespace tolvane::app
