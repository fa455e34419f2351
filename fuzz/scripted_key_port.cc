/*
 * Plays a scripted FIDO key behind the HID port interface. Write reads the host's init packet,
 * answers a broadcast INIT itself and otherwise takes the next scripted answer. Queue frames that
 * answer as CTAPHID packets in outbox_, and Read hands them back one per call. Flush clears
 * whatever is still queued. InstallPort puts a port into a device list, enumerates it and selects
 * its single interface.
 */
#include "scripted_key_port.h"

#include <algorithm>

#include "protocol/ctaphid.h"
#include "transport/ctaphid_packet.h"
#include "transport/hid_device_list.h"

namespace tolvane::fuzz {

namespace {

// Separate handles for the two open modes let Write and Read refuse a handle that was opened the
// other way.
constexpr transport::HidHandle kWriteHandle = 1;
constexpr transport::HidHandle kReadHandle = 2;

}  // namespace

ScriptedKeyPort::ScriptedKeyPort(AnswerScript answers) : answers_(std::move(answers)) {}

std::vector<transport::HidInterfaceInfo> ScriptedKeyPort::Enumerate() {
  transport::HidInterfaceInfo info;
  info.path = "fuzz:0";
  info.vendorId = 0x1915;  // accepted whatever the build's vendor ids are
  info.productId = 0x521F;
  info.release = 0x0527;
  info.productName = "Fuzz Key";
  info.usagePage = protocol::kFidoUsagePage;
  info.usage = 1;
  return {info};
}

// Only the one path that Enumerate reports can be opened.
transport::HidHandle ScriptedKeyPort::Open(const std::string& path, transport::OpenMode mode) {
  if (path != "fuzz:0") return transport::kInvalidHandle;
  return mode == transport::OpenMode::kWrite ? kWriteHandle : kReadHandle;
}

void ScriptedKeyPort::Close(transport::HidHandle) {}

// Both directions use the fixed report size, which is the minimum that Write and Read accept.
bool ScriptedKeyPort::GetReportLengths(transport::HidHandle, size_t* inputLength,
                                       size_t* outputLength) {
  *inputLength = transport::kReportSize;
  *outputLength = transport::kReportSize;
  return true;
}

void ScriptedKeyPort::Flush(transport::HidHandle) {
  outbox_.clear();
}

// An init packet holds the channel, the command, a big-endian 2-byte length and up to 57 payload
// bytes. Each continuation packet holds the channel, a sequence number counting from 0 and up to
// 59 bytes. For example, a 100-byte payload gives an init packet with 57 bytes and one
// continuation packet (sequence 0) with 43 bytes.
void ScriptedKeyPort::Queue(const std::array<uint8_t, 4>& channel, uint8_t command,
                            std::span<const uint8_t> payload) {
  std::array<uint8_t, 64> packet{};
  std::copy(channel.begin(), channel.end(), packet.begin());
  packet[4] = command;
  packet[5] = static_cast<uint8_t>(payload.size() >> 8);
  packet[6] = static_cast<uint8_t>(payload.size());
  // A CTAPHID message cannot be longer; a longer scripted answer is cut here (its length field
  // still claims the whole).
  payload = payload.first(std::min(payload.size(), protocol::kCtapHidMaxMessage));
  size_t sent = std::min<size_t>(payload.size(), 57);
  std::copy_n(payload.begin(), sent, packet.begin() + 7);
  outbox_.push_back(packet);
  for (uint8_t sequence = 0; sent < payload.size(); ++sequence) {
    packet.fill(0);
    std::copy(channel.begin(), channel.end(), packet.begin());
    packet[4] = sequence;
    const size_t count = std::min<size_t>(payload.size() - sent, 59);
    std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(sent), count, packet.begin() + 5);
    outbox_.push_back(packet);
    sent += count;
  }
}

int ScriptedKeyPort::Write(transport::HidHandle handle, std::span<const uint8_t> report) {
  if (handle != kWriteHandle || report.size() < transport::kReportSize) return -1;
  // Byte 0 of the report is the report id, so the 64-byte packet starts at index 1.
  const std::span<const uint8_t> packet = report.subspan(1, 64);
  std::array<uint8_t, 4> channel{};
  std::copy_n(packet.begin(), 4, channel.begin());
  const uint8_t command = packet[4];
  // Continuation packets from the host are accepted and dropped, so only the init packet's command
  // picks the answer.
  if ((command & protocol::kCtapHidInitPacketBit) == 0) {
    return static_cast<int>(report.size());  // continuation
  }
  // Only an INIT on the broadcast channel gets the built-in reply. An INIT on an allocated channel
  // uses a scripted answer like any other command.
  if (command == protocol::kCtapHidInit && channel == protocol::kBroadcastChannel) {
    // Nonce, channel id, CTAPHID protocol 2, device version 5.2.7, capabilities WINK | CBOR.
    std::array<uint8_t, 17> answer{};
    // The nonce starts at offset 7, after the channel, the command and the two length bytes, and
    // fills answer[0..7].
    std::copy_n(packet.begin() + 7, 8, answer.begin());
    std::copy(kChannel.begin(), kChannel.end(), answer.begin() + 8);
    answer[12] = 2;
    answer[13] = 5;
    answer[14] = 2;
    answer[15] = 7;
    answer[16] = 0x05;
    Queue(protocol::kBroadcastChannel, protocol::kCtapHidInit, answer);
  } else if (command != protocol::kCtapHidCancel && next_ < answers_.size()) {
    Queue(channel, command, answers_[next_++]);
  }
  return static_cast<int>(report.size());
}

int ScriptedKeyPort::Read(transport::HidHandle handle, std::span<uint8_t> report, int) {
  // The timeout is ignored. An empty outbox fails at once with -1.
  if (handle != kReadHandle || outbox_.empty() || report.size() < transport::kReportSize) return -1;
  report[0] = 0;
  std::copy(outbox_.front().begin(), outbox_.front().end(), report.begin() + 1);
  outbox_.pop_front();
  return static_cast<int>(transport::kReportSize);
}

void InstallPort(transport::HidDeviceList& list, std::shared_ptr<transport::HidPort> port) {
  list.SetPort(std::move(port));
  list.SetLimits({/*silenceTimeoutMs=*/20, /*keepaliveBudgetMs=*/200});
  list.SetTransportReady(true);
  // Enumeration has to come first, so that the list holds the fuzz key's entry for SelectDevice.
  transport::EnumerateDevices(list);
  transport::SelectDevice(list, 0, 0);
}

}  // namespace tolvane::fuzz
