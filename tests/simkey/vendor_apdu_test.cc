// The vendor queries, the configuration block and authenticatorGetInfo of the demo key.

#include <gtest/gtest.h>

#include <string>

#include "cbor/cbor_reader.h"
#include "simkey/sim_host.h"
#include "simkey/simulated_key.h"

namespace tolvane::simkey {
namespace {

using testing::HostMessage;
using testing::SimHost;
using testing::StatusWord;
using Bytes = std::vector<uint8_t>;

// A vendor APDU sent after a SELECT. The tests show that its answer depends on which applet was
// selected last.
const Bytes kVersionCommand{0x80, 0xE2, 0x80, 0x00, 0x05, 0xDF, 0xFF, 0x02, 0x80, 0x01, 0x00};
// The same bytes as the U2F case's SELECT below, minus the trailing 0x00.
const Bytes kFidoSelect{0x00, 0xA4, 0x04, 0x00, 0x08, 0xA0, 0x00,
                        0x00, 0x06, 0x47, 0x2F, 0x00, 0x01};

// SetUp allocates a channel with INIT, and every Send in a test goes over that channel.
class VendorApduTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<Channel> channel = host_.Init();
    ASSERT_TRUE(channel.has_value());
    channel_ = *channel;
  }

  // Sends the APDU as a CTAPHID message (0x83) by default, while 0x90 carries CBOR. A missing
  // answer is recorded as a failure but returns an empty vector, so the test keeps running.
  Bytes Send(const Bytes& apdu, uint8_t command = 0x83) {
    std::optional<HostMessage> answer = host_.Exchange(channel_, command, apdu);
    EXPECT_TRUE(answer.has_value());
    if (!answer) return {};
    EXPECT_EQ(answer->command, command);
    return answer->payload;
  }

  // `key_` is declared before `host_`, so the key exists when SimHost opens it. It also outlives
  // the host, whose destructor closes the handle.
  SimulatedKey key_;
  SimHost host_{key_};
  Channel channel_{};
};

TEST_F(VendorApduTest, EveryQueryOfTheSurveyIsAnswered) {
  struct Case {
    const char* name;
    Bytes select;  // empty: the command needs no SELECT
    // The bound applies to the answer's data bytes, excluding the two status-word bytes.
    size_t maxSelectData;
    bool hasVersion;
  };
  const Case cases[] = {
      {"WinHello",
       {0x00, 0xA4, 0x04, 0x00, 0x0E, 0xF1, 0xD0, 0x00, 0x00, 0x01,
        0x52, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x01, 0x01, 0x00, 0x00},
       25,
       true},
      {"OTP",
       {0x00, 0xA4, 0x04, 0x00, 0x09, 0xF1, 0xD0, 0x00, 0x00, 0x01, 0x83, 0x26, 0x01, 0x01, 0x00},
       25,
       true},
      {"PIV",
       {0x00, 0xA4, 0x04, 0x00, 0x0B, 0xA0, 0x00, 0x00, 0x03, 0x08, 0x00, 0x00, 0x10, 0x00, 0x01,
        0x00, 0x00},
       1024,
       true},
      {"GIDS",
       {0x00, 0xA4, 0x04, 0x00, 0x0B, 0xA0, 0x00, 0x00, 0x03, 0x97, 0x42, 0x54, 0x46, 0x59, 0x02,
        0x01, 0x00},
       25,
       true},
      {"U2F",
       {0x00, 0xA4, 0x04, 0x00, 0x08, 0xA0, 0x00, 0x00, 0x06, 0x47, 0x2F, 0x00, 0x01, 0x00},
       30,
       true},
      {"NDEF",
       {0x00, 0xA4, 0x04, 0x00, 0x07, 0xD2, 0x76, 0x00, 0x00, 0x85, 0x01, 0x01, 0x00},
       1023,
       false},
  };
  // Each case selects its applet before sending the version command. The version answer therefore
  // belongs to the applet just selected.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes select = Send(c.select);
    EXPECT_EQ(StatusWord(select), 0x9000);
    EXPECT_LE(select.size() - 2, c.maxSelectData);
    if (!c.hasVersion) continue;
    const Bytes version = Send(kVersionCommand);
    EXPECT_EQ(StatusWord(version), 0x9000);
    EXPECT_GE(version.size() - 2, 16u);
    EXPECT_LE(version.size() - 2, 30u);
  }

  const Bytes identify =
      Send({0x00, 0xA4, 0x04, 0x00, 0x09, 0xA0, 0x00, 0x00, 0x01, 0x67, 0x41, 0x30, 0x00, 0xFF});
  EXPECT_EQ(StatusWord(identify), 0x9000);
  EXPECT_GE(identify.size() - 2, 16u);
  EXPECT_LE(identify.size() - 2, 28u);  // the survey reads it with room for 30 bytes in all

  const Bytes fingerprint = Send({0x80, 0xE3, 0x00, 0x00, 0x00});
  EXPECT_EQ(StatusWord(fingerprint), 0x9000);
  // Nine bytes: seven bytes of data plus the status word.
  EXPECT_EQ(fingerprint.size(), 9u);
}

// After the OTP select, bytes 8 and 9 of the version answer carry the two values given to
// AppletVersionAnswer. After the GIDS select, the configured bytes come back verbatim with 9000.
TEST_F(VendorApduTest, VersionCommandAnswersForTheSelectedApplet) {
  key_.UpdateConfig([](SimKeyConfig& c) {
    c.applets.otp.version = ApduAnswer{AppletVersionAnswer(0x0A, 0x0B), 0x9000};
    c.applets.gids.version = ApduAnswer{{0x05, 0x02}, 0x9000};
  });
  Send({0x00, 0xA4, 0x04, 0x00, 0x09, 0xF1, 0xD0, 0x00, 0x00, 0x01, 0x83, 0x26, 0x01, 0x01, 0x00});
  Bytes version = Send(kVersionCommand);
  ASSERT_GE(version.size(), 10u);
  EXPECT_EQ(version[8], 0x0A);
  EXPECT_EQ(version[9], 0x0B);

  Send({0x00, 0xA4, 0x04, 0x00, 0x0B, 0xA0, 0x00, 0x00, 0x03, 0x97, 0x42, 0x54, 0x46, 0x59, 0x02,
        0x01, 0x00});
  EXPECT_EQ(Send(kVersionCommand), (Bytes{0x05, 0x02, 0x90, 0x00}));
}

// A removed applet answers 6A82 alone, and a reset fingerprint version gives 6D00. An identify
// answer set to an error still returns its 12 data bytes, so the total is 12 + 2 = 14.
TEST_F(VendorApduTest, RemovedAppletsAndSwitchedOffCommandsAreRefused) {
  key_.UpdateConfig([](SimKeyConfig& c) {
    c.applets.piv.present = false;
    c.fingerprintVersion.reset();
    c.applets.identify.select = ApduAnswer{Bytes(12, 0x11), 0x6A82};
  });
  EXPECT_EQ(Send({0x00, 0xA4, 0x04, 0x00, 0x0B, 0xA0, 0x00, 0x00, 0x03, 0x08, 0x00, 0x00, 0x10,
                  0x00, 0x01, 0x00, 0x00}),
            (Bytes{0x6A, 0x82}));
  EXPECT_EQ(Send({0x80, 0xE3, 0x00, 0x00, 0x00}), (Bytes{0x6D, 0x00}));
  const Bytes identify =
      Send({0x00, 0xA4, 0x04, 0x00, 0x09, 0xA0, 0x00, 0x00, 0x01, 0x67, 0x41, 0x30, 0x00, 0xFF});
  EXPECT_EQ(identify.size(), 14u);
  EXPECT_EQ(StatusWord(identify), 0x6A82);
}

// Over CBOR the key answers this SELECT in APDU form, with data and a status word, rather than
// with a leading CTAP status byte.
TEST_F(VendorApduTest, FidoSelectOverCborIsAnsweredAsAVendorMessage) {
  const Bytes answer = Send(kFidoSelect, 0x90);
  EXPECT_EQ(answer, (Bytes{'U', '2', 'F', '_', 'V', '2', 0x90, 0x00}));
}

TEST_F(VendorApduTest, ConfigurationBlockHoldsEveryKnownTagAndAStrayByte) {
  const Bytes primary = Send({0x80, 0xE3, 0xEE, 0x80, 0x00});
  ASSERT_EQ(StatusWord(primary), 0x9000);
  ASSERT_LE(primary.size() - 2, 510u);
  // The second command must return exactly the same block as the first, status word included.
  EXPECT_EQ(Send({0x80, 0x97, 0x00, 0x80, 0x00}), primary);

  // Walk the items the way the report does and collect the tags.
  std::vector<uint8_t> tags;
  int strays = 0;
  const size_t n = primary.size() - 2;
  // Starts after the first two bytes of the answer. A known tag is followed by a length byte and
  // that many value bytes; for example, tag 0x81 with length 3 advances `i` by 5. Any other byte
  // counts as one stray and advances by 1.
  for (size_t i = 2; i < n;) {
    const uint8_t tag = primary[i];
    const bool known = (tag >= 0x81 && tag <= 0x89) || (tag >= 0x90 && tag <= 0x94);
    if (!known) {
      ++strays;
      ++i;
      continue;
    }
    // The length byte must lie inside the data, and the item must not run past it.
    ASSERT_LT(i + 1, n);
    tags.push_back(tag);
    i += 2 + primary[i + 1];
    ASSERT_LE(i, n);
  }
  EXPECT_EQ(tags, (Bytes{0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x90, 0x91, 0x92,
                         0x93, 0x94}));
  EXPECT_EQ(strays, 1);

  // Switching off configReadPrimary refuses only the first command, while the second still returns
  // the same block.
  key_.UpdateConfig([](SimKeyConfig& c) { c.configReadPrimary = false; });
  EXPECT_EQ(Send({0x80, 0xE3, 0xEE, 0x80, 0x00}), (Bytes{0x6D, 0x00}));
  EXPECT_EQ(Send({0x80, 0x97, 0x00, 0x80, 0x00}), primary);
}

TEST_F(VendorApduTest, GetInfoDescribesACtap21KeyWithAPin) {
  for (bool pinSet : {true, false}) {
    SCOPED_TRACE(pinSet);
    key_.UpdateConfig([&](SimKeyConfig& c) { c.pinSet = pinSet; });
    const Bytes answer = Send({0x04}, 0x90);
    ASSERT_GT(answer.size(), 1u);
    EXPECT_EQ(answer[0], 0x00);
    const cbor::CborView info(answer.data() + 1, static_cast<uint32_t>(answer.size() - 1));
    // The CBOR map must cover the rest of the answer exactly, with no trailing bytes.
    EXPECT_EQ(cbor::ItemSize(info), answer.size() - 1);

    std::string version;
    ASSERT_TRUE(cbor::GetTextString(cbor::ElementAt(cbor::FindByIntKey(info, 1), 2), &version));
    EXPECT_EQ(version, "FIDO_2_1");
    const uint8_t* aaguid = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(cbor::GetByteString(cbor::FindByIntKey(info, 3), &aaguid, &length));
    EXPECT_TRUE(std::equal(aaguid, aaguid + length, kDemoAaguid.begin(), kDemoAaguid.end()));
    const cbor::CborView options = cbor::FindByIntKey(info, 4);
    // CBOR simple values: 21 is true and 20 is false, so clientPin follows pinSet.
    EXPECT_EQ(cbor::GetSimpleValue(cbor::FindByTextKey(options, "clientPin")), pinSet ? 21 : 20);
    EXPECT_EQ(cbor::GetSimpleValue(cbor::FindByTextKey(options, "rk")), 21);
    uint32_t maxMsgSize = 0;
    ASSERT_TRUE(cbor::GetUnsigned(cbor::FindByIntKey(info, 5), &maxMsgSize));
    EXPECT_EQ(maxMsgSize, 1200u);
    const cbor::CborView alg =
        cbor::FindByTextKey(cbor::ElementAt(cbor::FindByIntKey(info, 10), 0), "alg");
    // Major type 1 with argument 6 encodes -1 - 6 = -7.
    EXPECT_EQ(cbor::DecodeHeader(alg).majorType, 1);
    EXPECT_EQ(cbor::DecodeHeader(alg).argument, 6u);  // -7
    uint32_t fido = 0;
    // Key 19 holds a map, and its "FIDO" entry must be the unsigned value 2.
    ASSERT_TRUE(
        cbor::GetUnsigned(cbor::FindByTextKey(cbor::FindByIntKey(info, 19), "FIDO"), &fido));
    EXPECT_EQ(fido, 2u);
  }
}

}  // namespace
}  // namespace tolvane::simkey
