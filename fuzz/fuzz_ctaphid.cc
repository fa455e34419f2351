// CTAPHID response assembly: a stream of fuzzed reports from the key into ExchangeMessage and
// the two gateway calls.
//
// Input: four control bytes, then the key's reports, each the report length less its id byte
// (64 bytes, or 128 with the larger length); a last, shorter chunk is a short report, which the
// exchange drops.
//   byte 0, bits 0-1: 0 ExchangeMessage(MSG), 1 ExchangeMessage(CBOR), 2 SendVendorMessage,
//                     3 SendCborCommand
//           bit 2: the selection asks for a channel (INIT first); else channel 1D2C0001 is ours
//           bit 3: the key echoes the host's INIT nonce into every INIT answer it sends
//           bit 4: once the reports are spent the key is silent (reads time out) rather than gone
//           bit 5: a "user presence needed" keepalive makes the host ask for a cancel
//           bits 6-7: report lengths: 0 and 3 the usual 65, 1 a larger 129, 2 a too short 64
//   byte 1: unused (it was a response capacity; answers are now sized as the key sends them)
//   byte 2: the request's length
//   byte 3: 0, or n: the n-th write fails

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz_checks.h"
#include "protocol/ctaphid.h"
#include "transport/ctaphid_exchange.h"
#include "transport/gateway.h"
#include "transport/hid_device_list.h"

namespace {

namespace protocol = tolvane::protocol;
namespace transport = tolvane::transport;
using tolvane::fuzz::Check;

constexpr std::array<uint8_t, 4> kChannel = {0x1D, 0x2C, 0x00, 0x01};

class ReportStreamPort : public transport::HidPort {
 public:
  ReportStreamPort(std::span<const uint8_t> reports, uint8_t control, uint8_t failingWrite)
      : reports_(reports), control_(control), failingWrite_(failingWrite) {
    switch (control >> 6) {
      case 1: reportLength_ = 129; break;
      case 2: reportLength_ = 64; break;
      default: reportLength_ = 65; break;
    }
  }

  std::vector<transport::HidInterfaceInfo> Enumerate() override {
    transport::HidInterfaceInfo info;
    info.path = "fuzz:0";
    info.vendorId = 0x1915;
    info.productId = 0x521F;
    info.usagePage = protocol::kFidoUsagePage;
    info.usage = 1;
    return {info};
  }
  transport::HidHandle Open(const std::string&, transport::OpenMode mode) override {
    return mode == transport::OpenMode::kWrite ? 1 : 2;
  }
  void Close(transport::HidHandle) override {}
  bool GetReportLengths(transport::HidHandle, size_t* inputLength, size_t* outputLength) override {
    *inputLength = reportLength_;
    *outputLength = reportLength_;
    return true;
  }
  void Flush(transport::HidHandle) override {}

  int Write(transport::HidHandle, std::span<const uint8_t> report) override {
    Check(report.size() == reportLength_, "a report written at the wrong length");
    if (++writes_ == failingWrite_) return -1;
    // Remember the nonce of an INIT on the broadcast channel.
    if (std::equal(protocol::kBroadcastChannel.begin(), protocol::kBroadcastChannel.end(),
                   report.begin() + 1) &&
        report[5] == protocol::kCtapHidInit) {
      std::copy_n(report.begin() + 8, nonce_.size(), nonce_.begin());
    }
    return static_cast<int>(report.size());
  }

  int Read(transport::HidHandle, std::span<uint8_t> report, int timeoutMs) override {
    Check(timeoutMs >= 1, "a read without a timeout");
    Check(report.size() == reportLength_, "a report read at the wrong length");
    if (reports_.empty()) return (control_ & 0x10) != 0 ? 0 : -1;
    const size_t take = std::min<size_t>(reportLength_ - 1, reports_.size());
    report[0] = 0;
    std::copy_n(reports_.begin(), take, report.begin() + 1);
    reports_ = reports_.subspan(take);
    const bool init = std::equal(protocol::kBroadcastChannel.begin(),
                                 protocol::kBroadcastChannel.end(), report.begin() + 1) &&
                      report[5] == protocol::kCtapHidInit;
    if ((control_ & 0x08) != 0 && init && take >= 4 + 1 + 2 + nonce_.size()) {
      std::copy(nonce_.begin(), nonce_.end(), report.begin() + 8);
    }
    return static_cast<int>(take + 1);
  }

 private:
  std::span<const uint8_t> reports_;
  const uint8_t control_;
  const uint8_t failingWrite_;
  size_t reportLength_ = 65;
  int writes_ = 0;
  std::array<uint8_t, 8> nonce_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t control = data[0];
  std::vector<uint8_t> request(data[2]);
  for (size_t i = 0; i < request.size(); ++i) request[i] = static_cast<uint8_t>(i);

  // A fresh list for every input: no channel, cancel request or observer of an earlier input
  // can decide this one, and its destructor closes the handles before the port's reports (a view
  // of `data`) go away.
  transport::HidDeviceList list;
  Check(!transport::ExchangeMessage(list.session(), request, protocol::kCtapHidMsg).ok(),
        "an exchange without a port");
  list.SetPort(std::make_shared<ReportStreamPort>(std::span<const uint8_t>(data + 4, size - 4),
                                                  control, data[3]));
  // Short bounds: a silent key costs milliseconds, not seconds.
  list.SetLimits({/*silenceTimeoutMs=*/3, /*keepaliveBudgetMs=*/30});
  if ((control & 0x20) != 0) {
    list.SetKeepaliveObserver([&list](uint8_t status) {
      if (status == protocol::kKeepaliveUserPresenceNeeded) list.RequestCancel();
    });
  }
  list.SetTransportReady(true);
  transport::EnumerateDevices(list);
  transport::SelectDevice(list, 0, 0);
  if ((control & 0x04) == 0) {
    list.session().SetChannel(kChannel);
  }

  switch (control & 0x03) {
    case 0:
    case 1: {
      const uint8_t command =
          (control & 0x03) == 0 ? protocol::kCtapHidMsg : protocol::kCtapHidCbor;
      const auto answer = transport::ExchangeMessage(list.session(), request, command);
      if (answer) {
        Check(!answer->empty() && answer->size() <= protocol::kCtapHidMaxMessage,
              "ExchangeMessage answer of a length no message has");
      }
      break;
    }
    case 2: {
      const auto answer = transport::SendVendorMessage(list.session(), request);
      if (answer) {
        Check(answer->data.size() + 2 <= protocol::kCtapHidMaxMessage,
              "SendVendorMessage data longer than a message");
      }
      break;
    }
    default: {
      const auto payload = transport::SendCborCommand(list.session(), request);
      if (payload) {
        Check(payload->size() < protocol::kCtapHidMaxMessage,
              "SendCborCommand payload longer than a message");
      } else if (payload.failure().Is(tolvane::base::FailureKind::kCtapStatus)) {
        Check(payload.failure().code > 0 && payload.failure().code <= 0xFF,
              "SendCborCommand status outside a byte");
      }
      break;
    }
  }
  return 0;
}
