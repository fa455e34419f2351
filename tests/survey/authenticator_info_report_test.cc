#include "survey/authenticator_info_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/window_state.h"
#include "report/report_rows.h"
#include "support/fake_ports.h"
#include "survey/test_bytes.h"

namespace tolvane::survey {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

class GetInfoReportTest : public ::testing::Test {
 protected:
  void SetUp() override { state_.ClientPinSet = false; }
  void TearDown() override { state_.ClientPinSet = false; }

  // The answer as the survey reads it: parsed, its flags kept in the state, its rows rendered.
  Rows Report(const std::vector<uint8_t>& payload) {
    const ctap::AuthenticatorInfo info = ctap::ParseAuthenticatorInfo(payload);
    ApplyAuthenticatorInfo(info, state_.HardwareAaguid, state_.ClientPinSet);
    Rows rows;
    const report::RenderedRows rendered = report::AuthenticatorInfoRows(info);
    for (const auto& row : rendered.rows()) {
      rows.emplace_back(row[0], row[1]);
    }
    return rows;
  }

  test_support::FakePorts ports_;
  model::WindowState state_{ports_.prompts, ports_.shell, ports_.clock};
};

// authenticatorGetInfo of a generic CTAP 2.1 key with NFC, as such a key sends it (canonical
// CBOR: integer keys ascending, option names shortest first).
// clang-format off
const std::vector<uint8_t> kCtap21Key = {
    0xB1,  // map(17)
    0x01, 0x84,  // 1 versions: array(4)
    0x66, 'U', '2', 'F', '_', 'V', '2',  // "U2F_V2"
    0x68, 'F', 'I', 'D', 'O', '_', '2', '_', '0',  // "FIDO_2_0"
    0x6C, 'F', 'I', 'D', 'O', '_', '2', '_', '1', '_', 'P', 'R', 'E',  // "FIDO_2_1_PRE"
    0x68, 'F', 'I', 'D', 'O', '_', '2', '_', '1',  // "FIDO_2_1"
    0x02, 0x85,  // 2 extensions: array(5)
    0x6B, 'c', 'r', 'e', 'd', 'P', 'r', 'o', 't', 'e', 'c', 't',  // "credProtect"
    0x6B, 'h', 'm', 'a', 'c', '-', 's', 'e', 'c', 'r', 'e', 't',  // "hmac-secret"
    0x6C, 'l', 'a', 'r', 'g', 'e', 'B', 'l', 'o', 'b', 'K', 'e', 'y',  // "largeBlobKey"
    0x68, 'c', 'r', 'e', 'd', 'B', 'l', 'o', 'b',  // "credBlob"
    0x6C, 'm', 'i', 'n', 'P', 'i', 'n', 'L', 'e', 'n', 'g', 't', 'h',  // "minPinLength"
    0x03, 0x50,  // 3 aaguid: bytes(16)
    0x2F, 0xC0, 0x57, 0x9F, 0x81, 0x13, 0x47, 0xEA,
    0xB1, 0x16, 0xBB, 0x5A, 0x8D, 0xB9, 0x20, 0x2A,
    0x04, 0xAC,  // 4 options: map(12)
    0x62, 'r', 'k', 0xF5,  // "rk": true
    0x62, 'u', 'p', 0xF5,  // "up": true
    0x64, 'p', 'l', 'a', 't', 0xF4,  // "plat": false
    0x68, 'a', 'l', 'w', 'a', 'y', 's', 'U', 'v', 0xF4,  // "alwaysUv": false
    0x68, 'c', 'r', 'e', 'd', 'M', 'g', 'm', 't', 0xF5,  // "credMgmt": true
    0x69, 'a', 'u', 't', 'h', 'n', 'r', 'C', 'f', 'g', 0xF5,  // "authnrCfg": true
    0x69, 'c', 'l', 'i', 'e', 'n', 't', 'P', 'i', 'n', 0xF5,  // "clientPin": true
    0x6A, 'l', 'a', 'r', 'g', 'e', 'B', 'l', 'o', 'b', 's', 0xF5,  // "largeBlobs": true
    // "pinUvAuthToken": true
    0x6E, 'p', 'i', 'n', 'U', 'v', 'A', 'u', 't', 'h', 'T', 'o', 'k', 'e', 'n', 0xF5,
    // "setMinPINLength": true
    0x6F, 's', 'e', 't', 'M', 'i', 'n', 'P', 'I', 'N', 'L', 'e', 'n', 'g', 't', 'h', 0xF5,
    // "makeCredUvNotRqd": false
    0x70, 'm', 'a', 'k', 'e', 'C', 'r', 'e', 'd', 'U', 'v', 'N', 'o', 't', 'R', 'q', 'd', 0xF4,
    // "credentialMgmtPreview": true
    0x75, 'c', 'r', 'e', 'd', 'e', 'n', 't', 'i', 'a', 'l', 'M', 'g', 'm', 't', 'P', 'r', 'e', 'v',
    'i', 'e', 'w', 0xF5,
    0x05, 0x19, 0x04, 0xB0,  // 5 maxMsgSize: 1200
    0x06, 0x82, 0x02, 0x01,  // 6 pinUvAuthProtocols: [2, 1]
    0x07, 0x08,  // 7 maxCredentialCountInList: 8
    0x08, 0x18, 0x80,  // 8 maxCredentialIdLength: 128
    0x09, 0x82,  // 9 transports: array(2)
    0x63, 'n', 'f', 'c',  // "nfc"
    0x63, 'u', 's', 'b',  // "usb"
    0x0A, 0x82,  // 10 algorithms: array(2)
    0xA2, 0x63, 'a', 'l', 'g', 0x26,  // map(2) "alg": -7
    0x64, 't', 'y', 'p', 'e',  // "type"
    0x6A, 'p', 'u', 'b', 'l', 'i', 'c', '-', 'k', 'e', 'y',  // "public-key"
    0xA2, 0x63, 'a', 'l', 'g', 0x27,  // map(2) "alg": -8
    0x64, 't', 'y', 'p', 'e',  // "type"
    0x6A, 'p', 'u', 'b', 'l', 'i', 'c', '-', 'k', 'e', 'y',  // "public-key"
    0x0B, 0x19, 0x04, 0x00,  // 11 maxSerializedLargeBlobArray: 1024
    0x0C, 0xF4,  // 12 forcePINChange: false
    0x0D, 0x04,  // 13 minPINLength: 4
    0x0E, 0x1A, 0x00, 0x05, 0x04, 0x03,  // 14 firmwareVersion: 0x050403
    0x0F, 0x18, 0x20,  // 15 maxCredBlobLength: 32
    0x10, 0x01,  // 16 maxRPIDsForSetMinPINLength: 1
    0x14, 0x18, 0x19,  // 20 remainingDiscoverableCredentials: 25
};
// clang-format on

TEST_F(GetInfoReportTest, Ctap21KeyGivesEveryRowInMemberOrder) {
  const Rows expected = {
      {"authenticatorGetInfo", "versions: U2F_V2  FIDO_2_0  FIDO_2_1_PRE  FIDO_2_1  "},
      {" ", "extensions: credProtect  hmac-secret  largeBlobKey  credBlob  minPinLength  "},
      {" ", "aaguid: 2fc0579f811347eab116bb5a8db9202a"},
      {" ",
       "options: rk=true  up=true  plat=false  alwaysUv=false  credMgmt=true  authnrCfg=true "},
      {" ",
       "              clientPin=true  largeBlobs=true  pinUvAuthToken=true  setMinPINLength=true "},
      {" ", "              makeCredUvNotRqd=false  credentialMgmtPreview=true  "},
      {" ", "maxMsgSize: 1200"},
      {" ", "pinUvAuthProtocols: 2  1  "},
      {" ", "maxCredentialCountInList: 8  "},
      {" ", "maxCredentialIdLength: 128  "},
      {" ", "transports: nfc  usb  "},
      {" ", "algorithms: alg=-7  type=public-keyalg=-8  type=public-key"},
      {" ", "maxSerializedLargeBlobArray: 1024  "},
      {" ", "forcePINChange: false  "},
      {" ", "minPINLength: 4  "},
      {" ", "firmwareVersion: 328707  "},
      {" ", "maxCredBlobLength: 32  "},
      {" ", "maxRPIDsForSetMinPINLength: 1  "},
      {" ", "remainingDiscoverableCredentials: 25  "},
  };
  EXPECT_EQ(Report(kCtap21Key), expected);
  EXPECT_EQ(state_.HardwareAaguid, "2FC0579F811347EAB116BB5A8DB9202A");
  EXPECT_TRUE(state_.ClientPinSet);
}

// Every member from 1 to 21, options and certifications listed in the opposite order to the
// rows, names the report does not know, and a key 22 that is not read.
// clang-format off
const std::vector<uint8_t> kFullResponse = {
    0xB6,  // map(22)
    0x01, 0x81, 0x68, 'F', 'I', 'D', 'O', '_', '2', '_', '1',  // 1 versions: ["FIDO_2_1"]
    // 2 extensions: ["credProtect"]
    0x02, 0x81, 0x6B, 'c', 'r', 'e', 'd', 'P', 'r', 'o', 't', 'e', 'c', 't',
    0x03, 0x50,  // 3 aaguid: bytes(16)
    0xAB, 0x01, 0xCD, 0xEF, 0x23, 0x45, 0x67, 0x89,
    0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67,
    0x04, 0xB3,  // 4 options: map(19), listed backwards, "ep" unknown
    // "noMcGaPermissionsWithClientPin": true
    0x78, 0x1E, 'n', 'o', 'M', 'c', 'G', 'a', 'P', 'e', 'r', 'm', 'i', 's', 's', 'i', 'o', 'n', 's',
    'W', 'i', 't', 'h', 'C', 'l', 'i', 'e', 'n', 't', 'P', 'i', 'n', 0xF5,
    // "userVerificationMgmtPreview": false
    0x78, 0x1B, 'u', 's', 'e', 'r', 'V', 'e', 'r', 'i', 'f', 'i', 'c', 'a', 't', 'i', 'o', 'n', 'M',
    'g', 'm', 't', 'P', 'r', 'e', 'v', 'i', 'e', 'w', 0xF4,
    // "credentialMgmtPreview": true
    0x75, 'c', 'r', 'e', 'd', 'e', 'n', 't', 'i', 'a', 'l', 'M', 'g', 'm', 't', 'P', 'r', 'e', 'v',
    'i', 'e', 'w', 0xF5,
    // "makeCredUvNotRqd": false
    0x70, 'm', 'a', 'k', 'e', 'C', 'r', 'e', 'd', 'U', 'v', 'N', 'o', 't', 'R', 'q', 'd', 0xF4,
    // "setMinPINLength": true
    0x6F, 's', 'e', 't', 'M', 'i', 'n', 'P', 'I', 'N', 'L', 'e', 'n', 'g', 't', 'h', 0xF5,
    // "pinUvAuthToken": true
    0x6E, 'p', 'i', 'n', 'U', 'v', 'A', 'u', 't', 'h', 'T', 'o', 'k', 'e', 'n', 0xF5,
    // "uvBioEnroll": true
    0x6B, 'u', 'v', 'B', 'i', 'o', 'E', 'n', 'r', 'o', 'l', 'l', 0xF5,
    // "largeBlobs": true
    0x6A, 'l', 'a', 'r', 'g', 'e', 'B', 'l', 'o', 'b', 's', 0xF5,
    // "clientPin": false
    0x69, 'c', 'l', 'i', 'e', 'n', 't', 'P', 'i', 'n', 0xF4,
    // "bioEnroll": false
    0x69, 'b', 'i', 'o', 'E', 'n', 'r', 'o', 'l', 'l', 0xF4,
    // "authnrCfg": true
    0x69, 'a', 'u', 't', 'h', 'n', 'r', 'C', 'f', 'g', 0xF5,
    // "credMgmt": true
    0x68, 'c', 'r', 'e', 'd', 'M', 'g', 'm', 't', 0xF5,
    // "alwaysUv": false
    0x68, 'a', 'l', 'w', 'a', 'y', 's', 'U', 'v', 0xF4,
    // "uvAcfg": true
    0x66, 'u', 'v', 'A', 'c', 'f', 'g', 0xF5,
    // "plat": false
    0x64, 'p', 'l', 'a', 't', 0xF4,
    // "uv": false
    0x62, 'u', 'v', 0xF4,
    // "up": true
    0x62, 'u', 'p', 0xF5,
    // "rk": true
    0x62, 'r', 'k', 0xF5,
    // "ep": true
    0x62, 'e', 'p', 0xF5,
    0x05, 0x19, 0x08, 0x00,  // 5 maxMsgSize: 2048
    0x06, 0x81, 0x01,  // 6 pinUvAuthProtocols: [1]
    0x07, 0x10,  // 7 maxCredentialCountInList: 16
    0x08, 0x18, 0x40,  // 8 maxCredentialIdLength: 64
    0x09, 0x83, 0x63, 'u', 's', 'b',  // 9 transports: array(3), "usb"
    0x63, 'n', 'f', 'c', 0x63, 'b', 'l', 'e',  // "nfc", "ble"
    0x0A, 0x82,  // 10 algorithms: array(2)
    0xA2, 0x63, 'a', 'l', 'g', 0x26, 0x64, 't', 'y', 'p', 'e',  // {"alg": -7, "type":
    0x6A, 'p', 'u', 'b', 'l', 'i', 'c', '-', 'k', 'e', 'y',  // "public-key"}
    0xA2, 0x63, 'a', 'l', 'g', 0x39, 0x01, 0x00, 0x64, 't', 'y', 'p', 'e',  // {"alg": -257, "type":
    0x6A, 'p', 'u', 'b', 'l', 'i', 'c', '-', 'k', 'e', 'y',  // "public-key"}
    0x0B, 0x19, 0x10, 0x00,  // 11 maxSerializedLargeBlobArray: 4096
    0x0C, 0xF5,  // 12 forcePINChange: true
    0x0D, 0x06,  // 13 minPINLength: 6
    0x0E, 0x1A, 0x00, 0x01, 0x00, 0x00,  // 14 firmwareVersion: 65536
    0x0F, 0x18, 0x40,  // 15 maxCredBlobLength: 64
    0x10, 0x02,  // 16 maxRPIDsForSetMinPINLength: 2
    0x11, 0x03,  // 17 preferredPlatformUvAttempts: 3
    0x12, 0x02,  // 18 uvModality: 2
    0x13, 0xA7,  // 19 certifications: map(7), listed backwards, "other" unknown
    0x66, 'C', 'C', '-', 'E', 'A', 'L', 0x06,  // "CC-EAL": 6
    // "FIPS-CMVP-3-PHY": 5
    0x6F, 'F', 'I', 'P', 'S', '-', 'C', 'M', 'V', 'P', '-', '3', '-', 'P', 'H', 'Y', 0x05,
    // "FIPS-CMVP-2-PHY": 4
    0x6F, 'F', 'I', 'P', 'S', '-', 'C', 'M', 'V', 'P', '-', '2', '-', 'P', 'H', 'Y', 0x04,
    0x6B, 'F', 'I', 'P', 'S', '-', 'C', 'M', 'V', 'P', '-', '3', 0x03,  // "FIPS-CMVP-3": 3
    0x6B, 'F', 'I', 'P', 'S', '-', 'C', 'M', 'V', 'P', '-', '2', 0x02,  // "FIPS-CMVP-2": 2
    0x64, 'F', 'I', 'D', 'O', 0x01,  // "FIDO": 1
    0x65, 'o', 't', 'h', 'e', 'r', 0x07,  // "other": 7
    0x14, 0x18, 0x32,  // 20 remainingDiscoverableCredentials: 50
    0x15, 0x07,  // 21 vendorPrototypeConfigCommands: 7
    0x16, 0x09,  // 22: not read
};
// clang-format on

TEST_F(GetInfoReportTest, FullResponseGivesRowsInTableOrder) {
  state_.ClientPinSet = true;
  const Rows expected = {
      {"authenticatorGetInfo", "versions: FIDO_2_1  "},
      {" ", "extensions: credProtect  "},
      {" ", "aaguid: ab01cdef2345678989abcdef01234567"},
      {" ",
       "options: rk=true  up=true  uv=false  plat=false  uvAcfg=true  alwaysUv=false  "
       "credMgmt=true "},
      {" ", "              authnrCfg=true  bioEnroll=false  clientPin=false  largeBlobs=true "},
      {" ", "              uvBioEnroll=true  pinUvAuthToken=true  setMinPINLength=true "},
      {" ", "              makeCredUvNotRqd=false  credentialMgmtPreview=true "},
      {" ",
       "              userVerificationMgmtPreview=false  noMcGaPermissionsWithClientPin=true  "},
      {" ", "maxMsgSize: 2048"},
      {" ", "pinUvAuthProtocols: 1  "},
      {" ", "maxCredentialCountInList: 16  "},
      {" ", "maxCredentialIdLength: 64  "},
      {" ", "transports: usb  nfc  ble  "},
      {" ", "algorithms: alg=-7  type=public-keyalg=-257  type=public-key"},
      {" ", "maxSerializedLargeBlobArray: 4096  "},
      {" ", "forcePINChange: true  "},
      {" ", "minPINLength: 6  "},
      {" ", "firmwareVersion: 65536  "},
      {" ", "maxCredBlobLength: 64  "},
      {" ", "maxRPIDsForSetMinPINLength: 2  "},
      {" ", "preferredPlatformUvAttempts: 3  "},
      {" ", "uvModality: 2  "},
      {" ", "certifications: FIDO = 1  "},
      {" ", "certifications: FIPS-CMVP-2 = 2  "},
      {" ", "certifications: FIPS-CMVP-3 = 3  "},
      {" ", "certifications: FIPS-CMVP-2-PHY = 4  "},
      {" ", "certifications: FIPS-CMVP-3-PHY = 5  "},
      {" ", "certifications: CC-EAL = 6  "},
      {" ", "remainingDiscoverableCredentials: 50  "},
      {" ", "vendorPrototypeConfigCommands: 7  "},
  };
  EXPECT_EQ(Report(kFullResponse), expected);
  EXPECT_EQ(state_.HardwareAaguid, "AB01CDEF2345678989ABCDEF01234567");
  EXPECT_FALSE(state_.ClientPinSet) << "clientPin false clears the flag";
}

TEST_F(GetInfoReportTest, MinimalResponsesGiveOnlyTheVersionsRow) {
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    std::string versions;
  };
  const std::vector<Case> cases = {
      // {1: ["FIDO_2_0"]}
      {"one version", Bytes("A1 01 81 68 4649444F5F325F30"), "versions: FIDO_2_0  "},
      // {1: ["U2F_V2", "FIDO_2_0"]}
      {"two versions", Bytes("A1 01 82 66 5532465F5632 68 4649444F5F325F30"),
       "versions: U2F_V2  FIDO_2_0  "},
      // {} : the versions row is there all the same.
      {"empty map", Bytes("A0"), "versions: "},
      // {1: []}
      {"no versions", Bytes("A1 01 80"), "versions: "},
      // {1: "FIDO_2_0"}: not an array.
      {"versions not an array", Bytes("A1 01 68 4649444F5F325F30"), "versions: "},
      // {1: [1, "FIDO_2_0"]}: a non-text element gives only its two spaces.
      {"non-text version", Bytes("A1 01 82 01 68 4649444F5F325F30"), "versions:   FIDO_2_0  "},
      // A payload that is not a map at all.
      {"not a map", Bytes("81 01"), "versions: "},
      {"empty payload", {}, "versions: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.hardwareList.Clear();
    EXPECT_EQ(Report(c.payload), (Rows{{"authenticatorGetInfo", c.versions}}));
    EXPECT_EQ(state_.HardwareAaguid, "");
  }
}

// One member at a time: the rows after the versions row.
TEST_F(GetInfoReportTest, MemberRows) {
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    std::vector<std::string> values;
  };
  const std::vector<Case> cases = {
      // {2: []}
      {"no extensions", Bytes("A1 02 80"), {}},
      // {2: ["hmac-secret"]}
      {"extensions", Bytes("A1 02 81 6B 686D61632D736563726574"), {"extensions: hmac-secret  "}},
      // {3: h''}
      {"empty aaguid", Bytes("A1 03 40"), {}},
      // {3: "ab"}: a text is not an AAGUID.
      {"aaguid as text", Bytes("A1 03 62 6162"), {}},
      // {4: {"rk": true, "up": true, "plat": false}}
      {"options",
       Bytes("A1 04 A3 62 726B F5 62 7570 F5 64 706C6174 F4"),
       {"options: rk=true  up=true  plat=false  "}},
      // {4: {"rk": 21}}: the unsigned 21 reads as true.
      {"option as unsigned 21", Bytes("A1 04 A1 62 726B 15"), {"options: rk=true  "}},
      // {4: {"rk": null, "up": 1, "RK": true, "uvAcfgX": true}}: no known name with a boolean.
      {"options without booleans",
       Bytes("A1 04 A4 62 726B F6 62 7570 01 62 524B F5 67 757641636667 58 F5"),
       {}},
      // {4: {"uvAcfg": false}}: "uv" is not "uvAcfg".
      {"uv is not uvAcfg", Bytes("A1 04 A1 66 757641636667 F4"), {"options: uvAcfg=false  "}},
      // {4: ["rk"]}: options must be a map.
      {"options not a map", Bytes("A1 04 81 62 726B"), {}},
      // {5: 1200}
      {"maxMsgSize has no trailing spaces", Bytes("A1 05 19 04B0"), {"maxMsgSize: 1200"}},
      // {5: 4294967295}: "%d" reads the number as signed 32-bit.
      {"maxMsgSize as signed 32-bit", Bytes("A1 05 1A FFFFFFFF"), {"maxMsgSize: -1"}},
      // {5: -1}
      {"negative maxMsgSize", Bytes("A1 05 20"), {}},
      // {8: 128}
      {"maxCredentialIdLength", Bytes("A1 08 18 80"), {"maxCredentialIdLength: 128  "}},
      // {6: [1, "2", 2]}
      {"pinUvAuthProtocols skip non-numbers",
       Bytes("A1 06 83 01 61 32 02"),
       {"pinUvAuthProtocols: 1  2  "}},
      // {6: ["1"]}
      {"pinUvAuthProtocols without numbers", Bytes("A1 06 81 61 31"), {}},
      // {9: ["usb"]}
      {"transports", Bytes("A1 09 81 63 757362"), {"transports: usb  "}},
      // {10: [{"alg": -7, "type": "public-key"}, {"alg": -8, "type": "public-key"}]}
      {"algorithms run together",
       Bytes("A1 0A 82 A2 63 616C67 26 64 74797065 6A 7075626C69632D6B6579"
             "          A2 63 616C67 27 64 74797065 6A 7075626C69632D6B6579"),
       {"algorithms: alg=-7  type=public-keyalg=-8  type=public-key"}},
      // {10: [{"alg": 7, "type": "public-key"}]}
      {"positive alg",
       Bytes("A1 0A 81 A2 63 616C67 07 64 74797065 6A 7075626C69632D6B6579"),
       {"algorithms: type=public-key"}},
      // {10: [{"alg": -7}]}
      {"alg without type", Bytes("A1 0A 81 A1 63 616C67 26"), {"algorithms: alg=-7  type="}},
      // {10: [{"alg": -7, "type": 1}]}
      {"type not a text",
       Bytes("A1 0A 81 A2 63 616C67 26 64 74797065 01"),
       {"algorithms: alg=-7  type="}},
      // {10: []}
      {"no algorithms", Bytes("A1 0A 80"), {}},
      // {12: true}, {12: false}, {12: null}
      {"forcePINChange true", Bytes("A1 0C F5"), {"forcePINChange: true  "}},
      {"forcePINChange false", Bytes("A1 0C F4"), {"forcePINChange: false  "}},
      {"forcePINChange null", Bytes("A1 0C F6"), {}},
      // {19: {"FIDO": 2}}
      {"one certification", Bytes("A1 13 A1 64 4649444F 02"), {"certifications: FIDO = 2  "}},
      // {19: {"FIDO": "2", "fido": 2}}
      {"certification not a number", Bytes("A1 13 A2 64 4649444F 61 32 64 6669646F 02"), {}},
      // {21: 5}
      {"vendorPrototypeConfigCommands", Bytes("A1 15 05"), {"vendorPrototypeConfigCommands: 5  "}},
      // {21: [1, 2]}
      {"vendorPrototypeConfigCommands array", Bytes("A1 15 82 01 02"), {}},
      // {22: 1, 23: "x"}: not read.
      {"keys above 21", Bytes("A2 16 01 17 61 78"), {}},
      // {-5: 1}: a negative key is not a member.
      {"negative key", Bytes("A1 24 01"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.hardwareList.Clear();
    const Rows rows = Report(c.payload);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].first, "authenticatorGetInfo");
    std::vector<std::string> values;
    for (size_t i = 1; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].first, " ");
      values.push_back(rows[i].second);
    }
    EXPECT_EQ(values, c.values);
  }
}

TEST_F(GetInfoReportTest, AaguidIsUpperCaseInStateAndLowerCaseInRow) {
  // {3: h'AB01...'}
  const Rows rows = Report(Bytes("A1 03 50 AB01CDEF 23456789 89ABCDEF 01234567"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].second, "aaguid: ab01cdef2345678989abcdef01234567");
  EXPECT_EQ(state_.HardwareAaguid, "AB01CDEF2345678989ABCDEF01234567");
}

TEST_F(GetInfoReportTest, AaguidOfMoreThan512BytesGivesNoDigits) {
  for (const size_t length : {size_t{512}, size_t{513}}) {
    SCOPED_TRACE(length);
    state_.hardwareList.Clear();
    state_.HardwareAaguid.clear();
    // {3: h'0A0A...'} with a two-byte length
    std::vector<uint8_t> payload = {0xA1, 0x03, 0x59, static_cast<uint8_t>(length >> 8),
                                    static_cast<uint8_t>(length & 0xFF)};
    payload.insert(payload.end(), length, 0x0A);
    const Rows rows = Report(payload);
    if (length == 512) {
      std::string lower;
      std::string upper;
      for (size_t i = 0; i < length; ++i) lower += "0a", upper += "0A";
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[1].second, "aaguid: " + lower);
      EXPECT_EQ(state_.HardwareAaguid, upper);
    } else {
      EXPECT_EQ(rows.size(), 1u);
      EXPECT_EQ(state_.HardwareAaguid, "");
    }
  }
}

TEST_F(GetInfoReportTest, AaguidLongerThanThePayloadIsNotShown) {
  // {3: bytes(16)} with only 4 bytes left.
  EXPECT_EQ(Report(Bytes("A1 03 50 AB01CDEF")).size(), 1u);
  EXPECT_EQ(state_.HardwareAaguid, "");
}

TEST_F(GetInfoReportTest, ClientPinOptionSetsClearsOrLeavesTheFlag) {
  struct Case {
    const char* name;
    bool before;
    std::vector<uint8_t> payload;
    bool after;
  };
  const std::vector<Case> cases = {
      // {4: {"clientPin": true}}
      {"true sets", false, Bytes("A1 04 A1 69 636C69656E7450696E F5"), true},
      // {4: {"clientPin": false}}
      {"false clears", true, Bytes("A1 04 A1 69 636C69656E7450696E F4"), false},
      // {4: {"rk": true}}
      {"absent leaves it set", true, Bytes("A1 04 A1 62 726B F5"), true},
      {"absent leaves it clear", false, Bytes("A1 04 A1 62 726B F5"), false},
      // {4: {"clientPin": null}}
      {"null leaves it", true, Bytes("A1 04 A1 69 636C69656E7450696E F6"), true},
      // {4: {"clientPIN": true}}: the name is case-sensitive.
      {"other case", false, Bytes("A1 04 A1 69 636C69656E7450494E F5"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.ClientPinSet = c.before;
    Report(c.payload);
    EXPECT_EQ(state_.ClientPinSet, c.after);
  }
}

TEST_F(GetInfoReportTest, IndefiniteArraysReadLikeDefiniteOnes) {
  const Rows rows = Report(
      Bytes("A4"
            "01 9F 68 4649444F5F325F30 68 4649444F5F325F31 FF"  // 1: [_ "FIDO_2_0", "FIDO_2_1"]
            "02 9F FF"                                          // 2: [_ ]
            "06 9F 02 01 FF"                                    // 6: [_ 2, 1]
            "0A 9F A2 63 616C67 26 64 74797065 6A 7075626C69632D6B6579 FF"));  // 10: [_ {...}]
  const Rows expected = {
      {"authenticatorGetInfo", "versions: FIDO_2_0  FIDO_2_1  "},
      {" ", "pinUvAuthProtocols: 2  1  "},
      {" ", "algorithms: alg=-7  type=public-key"},
  };
  EXPECT_EQ(rows, expected);
}

// Counts from the key never take the loops past the payload: an array the bytes cannot hold is
// refused by the reader, whatever count it claims.
TEST_F(GetInfoReportTest, ArraysCutShortShowOnlyWhatTheBytesHold) {
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    std::string versions;
  };
  const std::vector<Case> cases = {
      // {1: array(3) "FIDO_2_0"} and the payload ends.
      {"definite count past the end", Bytes("A1 01 83 68 4649444F5F325F30"), "versions: "},
      // {1: [_ "FIDO_2_0"} with no break code.
      {"indefinite without break", Bytes("A1 01 9F 68 4649444F5F325F30"), "versions: "},
      // {1: array(2147483647) "FIDO_2_0"}
      {"huge definite count", Bytes("A1 01 9A 7FFFFFFF 68 4649444F5F325F30"), "versions: "},
      // {1: [_ ]}
      {"empty indefinite", Bytes("A1 01 9F FF"), "versions: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.hardwareList.Clear();
    EXPECT_EQ(Report(c.payload), (Rows{{"authenticatorGetInfo", c.versions}}));
  }
}

TEST_F(GetInfoReportTest, InvalidUtf8FromTheKeyShowsReplacementCharacters) {
  const Rows rows = Report(Bytes(
      "A3"
      "01 81 65 4649444FFF"                              // 1: ["FIDO\xFF"]
      "09 81 62 75C3"                                    // 9: ["u\xC3"] (cut two-byte sequence)
      "0A 81 A2 63 616C67 26 64 74797065 63 ED A080"));  // 10: [{"alg": -7, "type": surrogate}]
  const Rows expected = {
      {"authenticatorGetInfo", "versions: FIDO\xEF\xBF\xBD  "},
      {" ", "transports: u\xEF\xBF\xBD  "},
      {" ", "algorithms: alg=-7  type=\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  EXPECT_EQ(rows, expected);
}

TEST(SplitOptionsTextTest, CutsAtSpacesBelow96Characters) {
  const std::string a90(90, 'a');
  const std::string pad14(14, ' ');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"short text is one row", "options: rk=true  up=true  ", {"options: rk=true  up=true  "}},
      // 90 + 5 = 95 < 96: the piece joins and the row reaches 96 characters.
      {"piece that just fits", a90 + " bbbbb ", {a90 + " bbbbb "}},
      // 90 + 6 = 96: the piece starts a continuation row.
      {"piece that just misses", a90 + " bbbbbb ", {a90, pad14 + "bbbbbb "}},
      // The double spaces survive a cut: the row keeps its first trailing space.
      {"cut after a double space", a90 + "  bbbbbb  c ", {a90 + " ", pad14 + "bbbbbb  c "}},
      // An empty piece at a full row starts a row of its own: 14 spaces, then one more.
      {"empty piece at a full row", a90 + " bbbbb  c ", {a90 + " bbbbb", pad14 + " c "}},
      // The last piece joins without the length test.
      {"last piece never cut", a90 + " bbbbb cccccccccc", {a90 + " bbbbb cccccccccc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(report::SplitOptionsText(c.text), c.rows);
  }
}

}  // namespace
}  // namespace tolvane::survey
