// libfido2 decoding the same authenticatorGetInfo answers as get_info_bench.cc: the peer the
// report's figures are compared with. fido_dev_get_cbor_info runs on a device whose custom I/O
// replays the answer from memory, so no device I/O is measured, only libfido2's CTAPHID
// reassembly and its decoding into fido_cbor_info_t. There is no 4.4 KB case: libfido2 takes no
// answer longer than FIDO_MAXMSG (2048 bytes), nor than the maxMsgSize the key announced.

#include <benchmark/benchmark.h>
#include <fido.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <vector>

#include "get_info_answers.h"

namespace tolvane::bench {
namespace {

constexpr size_t kReport = 64;
constexpr uint8_t kInit = 0x86;
constexpr uint8_t kCbor = 0x90;
constexpr uint8_t kChannel[4] = {0x01, 0x02, 0x03, 0x04};

// Answers CTAPHID INIT and any CBOR request with the stored getInfo answer.
struct ReplayDevice {
  std::vector<uint8_t> answer;  // status byte, then the CBOR map
  std::deque<std::array<uint8_t, kReport>> reports;

  void Queue(const uint8_t* channel, uint8_t command, const std::vector<uint8_t>& payload) {
    size_t sent = 0;
    uint8_t sequence = 0;
    do {
      std::array<uint8_t, kReport> report{};
      std::memcpy(report.data(), channel, 4);
      size_t at = 4;
      if (sent == 0) {
        report[at++] = command;
        report[at++] = static_cast<uint8_t>(payload.size() >> 8);
        report[at++] = static_cast<uint8_t>(payload.size());
      } else {
        report[at++] = sequence++;
      }
      const size_t n = std::min(kReport - at, payload.size() - sent);
      std::memcpy(report.data() + at, payload.data() + sent, n);
      sent += n;
      reports.push_back(report);
    } while (sent < payload.size());
  }
};

void* Open(const char* path) {
  return const_cast<char*>(path);  // the ReplayDevice, passed as the path
}
void Close(void*) {}

int Write(void* handle, const unsigned char* buffer, size_t length) {
  auto* device = reinterpret_cast<ReplayDevice*>(handle);
  if (length != kReport + 1) return -1;
  const uint8_t* packet = buffer + 1;
  if (packet[4] == kInit) {
    std::vector<uint8_t> payload(packet + 7, packet + 15);  // the nonce
    payload.insert(payload.end(), kChannel, kChannel + 4);
    // Protocol 2, version 1.0.0, capabilities: CBOR.
    const uint8_t rest[] = {2, 1, 0, 0, 0x04};
    payload.insert(payload.end(), rest, rest + sizeof(rest));
    device->Queue(packet, kInit, payload);
  } else if (packet[4] == kCbor) {
    device->Queue(kChannel, kCbor, device->answer);
  }
  return static_cast<int>(length);
}

int Read(void* handle, unsigned char* buffer, size_t length, int) {
  auto* device = reinterpret_cast<ReplayDevice*>(handle);
  if (device->reports.empty() || length < kReport) return -1;
  std::memcpy(buffer, device->reports.front().data(), kReport);
  device->reports.pop_front();
  return static_cast<int>(kReport);
}

void DecodeWithLibfido2(benchmark::State& run, const std::vector<uint8_t>& map) {
  ReplayDevice device;
  device.answer.push_back(0x00);
  device.answer.insert(device.answer.end(), map.begin(), map.end());
  fido_init(0);
  fido_dev_t* dev = fido_dev_new();
  const fido_dev_io_t io = {Open, Close, Read, Write};
  if (dev == nullptr || fido_dev_set_io_functions(dev, &io) != FIDO_OK ||
      fido_dev_open(dev, reinterpret_cast<const char*>(&device)) != FIDO_OK) {
    run.SkipWithError("libfido2 could not open the replay device");
    fido_dev_free(&dev);
    return;
  }
  for (auto _ : run) {
    fido_cbor_info_t* info = fido_cbor_info_new();
    if (fido_dev_get_cbor_info(dev, info) != FIDO_OK) run.SkipWithError("getInfo failed");
    benchmark::DoNotOptimize(fido_cbor_info_extensions_len(info));
    fido_cbor_info_free(&info);
  }
  run.counters["bytes"] = static_cast<double>(map.size());
  fido_dev_close(dev);
  fido_dev_free(&dev);
}

void BM_Libfido2GetInfo600(benchmark::State& run) {
  DecodeWithLibfido2(run, GetInfoAnswer600());
}

BENCHMARK(BM_Libfido2GetInfo600)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvane::bench
