// The transport's gateway talking to the simulated key: the two ends were written apart, so this
// is where a framing misunderstanding between them would show.

#include <gtest/gtest.h>

#include <atomic>

#include "cbor/cbor_reader.h"
#include "simkey/simulated_key.h"
#include "transport/gateway.h"
#include "transport/hid_device_list.h"

namespace tolvane::simkey {
namespace {

using transport::HidDeviceList;

class GatewayEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Device list setup order: set the port, mark the transport ready, enumerate, then select
    // device 0. Only after this do the tests use list_.session().
    list_.SetPort(key_);
    list_.SetTransportReady(true);
    transport::EnumerateDevices(list_);
    ASSERT_EQ(transport::SelectDevice(list_, 0, 0), transport::Selection::kSelected);
  }

  std::shared_ptr<SimulatedKey> key_ = std::make_shared<SimulatedKey>();
  HidDeviceList list_;
};

TEST_F(GatewayEndToEndTest, VendorMessageAndGetInfo) {
  const std::vector<uint8_t> fingerprint{0x80, 0xE3, 0x00, 0x00, 0x00};
  // The gateway separates the 0x9000 status word from the 7 data bytes. The simulated key sends
  // them together as 9 bytes.
  const base::Result<transport::VendorAnswer> version =
      transport::SendVendorMessage(list_.session(), fingerprint);
  ASSERT_TRUE(version.ok());
  EXPECT_EQ(version->status, 0x9000);
  EXPECT_EQ(version->data.size(), 7u);

  const base::Result<std::vector<uint8_t>> response =
      transport::SendCborCommand(list_.session(), std::vector<uint8_t>{0x04});
  ASSERT_TRUE(response.ok());
  // The GetInfo reply is parsed as CBOR. Integer key 5 must read as 1200, the same size as the
  // largest ping in the framing test.
  const cbor::CborView info(response->data(), static_cast<uint32_t>(response->size()));
  uint32_t maxMsgSize = 0;
  EXPECT_TRUE(cbor::GetUnsigned(cbor::FindByIntKey(info, 5), &maxMsgSize));
  EXPECT_EQ(maxMsgSize, 1200u);

  // One INIT for both exchanges.
  int inits = 0;
  // Counts INIT requests recorded by the key. The session must reuse one channel for both
  // exchanges.
  for (const SimRequest& request : key_->Requests()) inits += request.command == 0x86;
  EXPECT_EQ(inits, 1);
}

TEST_F(GatewayEndToEndTest, CancelDuringTouchWaitReturnsKeepaliveCancel) {
  key_->UpdateConfig([](SimKeyConfig& c) {
    c.pinSet = false;
    // A 60-second touch delay keeps the key sending keepalives every 20 ms, long past when the
    // cancel arrives.
    c.touchDelayMs = 60000;
    c.keepaliveIntervalMs = 20;
  });
  // A minimal makeCredential: hash, rp, user, ES256.
  const std::vector<uint8_t> request = [] {
    std::vector<uint8_t> r{0x01, 0xA4, 0x01, 0x58, 0x20};
    r.insert(r.end(), 32, 0x11);
    const std::vector<uint8_t> rest{0x02, 0xA1, 0x62, 'i',  'd',  0x61, 'q',  0x03, 0xA1, 0x62,
                                    'i',  'd',  0x41, 0x01, 0x04, 0x81, 0xA2, 0x63, 'a',  'l',
                                    'g',  0x26, 0x64, 't',  'y',  'p',  'e',  0x6A, 'p',  'u',
                                    'b',  'l',  'i',  'c',  '-',  'k',  'e',  'y'};
    r.insert(r.end(), rest.begin(), rest.end());
    return r;
  }();
  std::atomic<bool> sawUserPresence{false};
  list_.SetKeepaliveObserver([&](uint8_t status) {
    // exchange makes sure RequestCancel is called only on the first keepalive with status 2, even
    // though more keep arriving.
    if (status == 2 && !sawUserPresence.exchange(true)) list_.RequestCancel();
  });
  const base::Result<std::vector<uint8_t>> response =
      transport::SendCborCommand(list_.session(), request);
  ASSERT_FALSE(response.ok());
  // The cancel comes back as a failure carrying CTAP status 0x2D, not as an empty success.
  EXPECT_TRUE(response.failure().IsCtapStatus(0x2D));
  EXPECT_TRUE(sawUserPresence.load());
}

}  // namespace
}  // namespace tolvane::simkey
