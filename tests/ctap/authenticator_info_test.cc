/*
 * Checks how ParseAuthenticatorInfo turns CBOR payloads into an AuthenticatorInfo, including
 * empty, truncated, wrongly typed and badly encoded ones, and how AaguidHex, ClientPinSet and
 * Algorithm::Identifier read the parsed values. The parse cases are table driven: each pairs a
 * payload with a function that edits a default AuthenticatorInfo into the expected result, so a
 * case only states what differs from the empty value. ExpectInfo then compares the two. SetOption
 * addresses options by their index in kOptionNames, and the PrintTo overloads let gtest print
 * option values and algorithms in failure messages.
 */
#include "ctap/authenticator_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "survey/test_bytes.h"

namespace tolvane::ctap {

// gtest finds PrintTo overloads by argument-dependent lookup, so they must sit in the namespace of
// the printed type rather than in the anonymous namespace below.
void PrintTo(OptionValue value, std::ostream* os) {
  *os << (value == OptionValue::kTrue ? "true" : value == OptionValue::kFalse ? "false" : "absent");
}

// Prints the derived identifier rather than the stored argument, so a failure shows, say, -7 where
// the parsed argument is 6.
void PrintTo(const Algorithm& algorithm, std::ostream* os) {
  *os << "{alg " << testing::PrintToString(algorithm.Identifier()) << ", type "
      << testing::PrintToString(algorithm.type) << "}";
}

namespace {

using survey::Bytes;

// The options array is indexed in the same order as kOptionNames, so the name's position there is
// the slot to write.
void SetOption(AuthenticatorInfo& info, std::string_view name, OptionValue value) {
  const auto at = std::find(kOptionNames.begin(), kOptionNames.end(), name);
  // ASSERT_NE in a void helper only returns from the helper; the calling lambda carries on with
  // the option left unset, and the recorded failure still fails the test.
  ASSERT_NE(at, kOptionNames.end()) << name;
  info.options[static_cast<size_t>(at - kOptionNames.begin())] = value;
}

// Member by member, so that a failure names the member; then the whole value, so that a member
// left out here is still compared.
void ExpectInfo(const AuthenticatorInfo& actual, const AuthenticatorInfo& expected) {
  EXPECT_EQ(actual.versions, expected.versions);
  EXPECT_EQ(actual.extensions, expected.extensions);
  EXPECT_EQ(actual.aaguid, expected.aaguid);
  EXPECT_EQ(actual.options, expected.options);
  EXPECT_EQ(actual.maxMsgSize, expected.maxMsgSize);
  EXPECT_EQ(actual.pinUvAuthProtocols, expected.pinUvAuthProtocols);
  EXPECT_EQ(actual.maxCredentialCountInList, expected.maxCredentialCountInList);
  EXPECT_EQ(actual.maxCredentialIdLength, expected.maxCredentialIdLength);
  EXPECT_EQ(actual.transports, expected.transports);
  EXPECT_EQ(actual.algorithms, expected.algorithms);
  EXPECT_EQ(actual.maxSerializedLargeBlobArray, expected.maxSerializedLargeBlobArray);
  EXPECT_EQ(actual.forcePinChange, expected.forcePinChange);
  EXPECT_EQ(actual.minPinLength, expected.minPinLength);
  EXPECT_EQ(actual.firmwareVersion, expected.firmwareVersion);
  EXPECT_EQ(actual.maxCredBlobLength, expected.maxCredBlobLength);
  EXPECT_EQ(actual.maxRpIdsForSetMinPinLength, expected.maxRpIdsForSetMinPinLength);
  EXPECT_EQ(actual.preferredPlatformUvAttempts, expected.preferredPlatformUvAttempts);
  EXPECT_EQ(actual.uvModality, expected.uvModality);
  EXPECT_EQ(actual.certifications, expected.certifications);
  EXPECT_EQ(actual.remainingDiscoverableCredentials, expected.remainingDiscoverableCredentials);
  EXPECT_EQ(actual.vendorPrototypeConfigCommands, expected.vendorPrototypeConfigCommands);
  EXPECT_TRUE(actual == expected);
}

// {3: h'0A0A...'} with a two-byte length.
std::vector<uint8_t> AaguidPayload(size_t length) {
  // 0x59 is a byte string head followed by a two-byte big-endian length, so 513 gives the length
  // bytes 0x02 and 0x01, followed by 513 bytes of 0x0A.
  std::vector<uint8_t> payload = {0xA1, 0x03, 0x59, static_cast<uint8_t>(length >> 8),
                                  static_cast<uint8_t>(length & 0xFF)};
  payload.insert(payload.end(), length, 0x0A);
  return payload;
}

// expect is a plain function pointer, so every case's lambda must capture nothing.
struct ParseCase {
  const char* name;
  std::vector<uint8_t> payload;
  void (*expect)(AuthenticatorInfo&);  // what differs from the empty value
};

TEST(ParseAuthenticatorInfoTest, OddInputs) {
  const std::vector<ParseCase> cases = {
      {"empty payload", {}, [](AuthenticatorInfo&) {}},
      // {}
      {"empty map", Bytes("A0"), [](AuthenticatorInfo&) {}},
      // [1]: not a map.
      {"not a map", Bytes("81 01"), [](AuthenticatorInfo&) {}},
      // {1: [1, "FIDO_2_0"], 2: [h'00'], 9: ["usb", null]}
      {"non-text elements keep their place",
       Bytes("A3 01 82 01 68 4649444F5F325F30  02 81 41 00  09 82 63 757362 F6"),
       [](AuthenticatorInfo& i) {
         // An element that is not a text string becomes std::nullopt at its own index instead of
         // being dropped, so later elements keep their positions.
         i.versions = {std::nullopt, "FIDO_2_0"};
         i.extensions = {std::nullopt};
         i.transports = {"usb", std::nullopt};
       }},
      // {1: ["FIDO\xFF"], 10: [{"type": surrogate}]}
      {"invalid UTF-8 replaced", Bytes("A2 01 81 65 4649444FFF  0A 81 A1 64 74797065 63 EDA080"),
       [](AuthenticatorInfo& i) {
         // The invalid 0xFF byte becomes U+FFFD, encoded as EF BF BD. The three bytes of the
         // encoded surrogate become three separate replacement characters, one per byte.
         i.versions = {"FIDO\xEF\xBF\xBD"};
         i.algorithms = {{std::nullopt, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}};
       }},
      // {1: ["FIDO\x1B]0;x\x07"], 2: ["a\u009Bb"], 9: ["usb\r\n"], 10: [{"type": "\x7F"}]}
      {"control characters escaped",
       Bytes("A4 01 81 6A 4649444F1B5D303B7807  02 81 64 61C29B62  09 81 65 7573620D0A"
             "   0A 81 A1 64 74797065 61 7F"),
       [](AuthenticatorInfo& i) {
         // Control bytes, DEL and C1 code points become lowercase \xNN escapes. U+009B, sent as
         // the two bytes C2 9B, gives a single \x9b for the code point rather than one escape per
         // byte.
         i.versions = {"FIDO\\x1b]0;x\\x07"};
         i.extensions = {"a\\x9bb"};
         i.transports = {"usb\\x0d\\x0a"};
         i.algorithms = {{std::nullopt, "\\x7f"}};
       }},
      // {4: {"rk": 21, "up": 1, "uv": simple(21) in two bytes, "plat": "x", "clientPin": false,
      //      "RK": true}}: the additional information 21 or 20 decides, whatever the type.
      {"option values of other types",
       Bytes("A1 04 A6 62 726B 15  62 7570 01  62 7576 F8 15  64 706C6174 61 78"
             "         69 636C69656E7450696E F4  62 524B F5"),
       [](AuthenticatorInfo& i) {
         // Only "rk" (unsigned 21) and "clientPin" (false, 20) are set. "up" with 1, "uv" with
         // additional information 24, the text "x" and the differently cased "RK" all leave their
         // option absent.
         SetOption(i, "rk", OptionValue::kTrue);
         SetOption(i, "clientPin", OptionValue::kFalse);
       }},
      // {4: ["rk", true]}
      {"options not a map", Bytes("A1 04 82 62 726B F5"), [](AuthenticatorInfo&) {}},
      // {3: h'2FC0...202A'}
      {"aaguid", Bytes("A1 03 50 2FC0579F 811347EA B116BB5A 8DB9202A"),
       [](AuthenticatorInfo& i) { i.aaguid = Bytes("2FC0579F 811347EA B116BB5A 8DB9202A"); }},
      // {3: h''}: there, with no bytes.
      {"empty aaguid", Bytes("A1 03 40"), [](AuthenticatorInfo& i) { i.aaguid.emplace(); }},
      // {3: bytes(16)} with only 4 bytes left.
      {"aaguid past the payload", Bytes("A1 03 50 AB01CDEF"), [](AuthenticatorInfo&) {}},
      {"aaguid of 513 bytes", AaguidPayload(513),
       [](AuthenticatorInfo& i) { i.aaguid = std::vector<uint8_t>(513, 0x0A); }},
      // {5: 4294967295, 6: [1, "2", 2], 7: 8, 8: 128, 11: 1024, 12: true, 13: 4, 14: 0x050403,
      //  15: 32, 16: 1, 17: 3, 18: 2, 19: {"FIDO": 2, "CC-EAL": "6", "fido": 3}, 20: 25, 21: 7}
      {"numbers",
       Bytes("AF 05 1A FFFFFFFF  06 83 01 61 32 02  07 08  08 18 80  0B 19 0400  0C F5  0D 04"
             "   0E 1A 00050403  0F 18 20  10 01  11 03  12 02"
             "   13 A3 64 4649444F 02 66 43432D45414C 61 36 64 6669646F 03  14 18 19  15 07"),
       [](AuthenticatorInfo& i) {
         // The largest 32-bit value is kept as is. A 32-bit unsigned head with all bits set does
         // not overflow the member.
         i.maxMsgSize = 0xFFFFFFFF;
         // Unlike the text arrays, the protocol list drops the non-integer "2" rather than keeping
         // a placeholder, so {1, "2", 2} becomes {1, 2}.
         i.pinUvAuthProtocols = {1, 2};
         i.maxCredentialCountInList = 8;
         i.maxCredentialIdLength = 128;
         i.maxSerializedLargeBlobArray = 1024;
         i.forcePinChange = OptionValue::kTrue;
         i.minPinLength = 4;
         i.firmwareVersion = 0x050403;
         i.maxCredBlobLength = 32;
         i.maxRpIdsForSetMinPinLength = 1;
         i.preferredPlatformUvAttempts = 3;
         i.uvModality = 2;
         // Only the exactly spelled "FIDO" key lands in slot 0. The text value of "CC-EAL" and the
         // lowercase "fido" leave the expected value untouched.
         i.certifications[0] = 2;  // FIDO
         i.remainingDiscoverableCredentials = 25;
         i.vendorPrototypeConfigCommands = 7;
       }},
      // {5: -1, 7: "8", 12: null, 21: [1, 2], 3: "ab", 19: ["FIDO", 2], -5: 1}
      {"members of other types",
       Bytes("A7 05 20  07 61 38  0C F6  15 82 01 02  03 62 6162  13 82 64 4649444F 02  24 01"),
       [](AuthenticatorInfo&) {}},
      // {10: [{"alg": -7, "type": "public-key"}, {"alg": 7, "type": 1}, {"alg": -2^32}, "x"]}
      {"algorithms",
       Bytes("A1 0A 84  A2 63 616C67 26 64 74797065 6A 7075626C69632D6B6579"
             "          A2 63 616C67 07 64 74797065 01  A1 63 616C67 3A FFFFFFFF  61 78"),
       [](AuthenticatorInfo& i) {
         // Algorithms are stored by their CBOR negative argument, so -7 is kept as 6. An entry
         // with a positive alg and a non-text type, or one that is not a map at all, stays in
         // place with both members absent.
         i.algorithms = {{6, "public-key"}, {}, {0xFFFFFFFF, std::nullopt}, {}};
       }},
      // {1: [_ "FIDO_2_0", 1], 6: [_ 2, "x", 1], 10: [_ {"alg": -7}, 5]}
      {"indefinite arrays",
       Bytes("A3 01 9F 68 4649444F5F325F30 01 FF  06 9F 02 61 78 01 FF"
             "   0A 9F A1 63 616C67 26 05 FF"),
       [](AuthenticatorInfo& i) {
         // Indefinite-length arrays are read like counted ones, element order included, so
         // protocols 2 then 1 stay in that order.
         i.versions = {"FIDO_2_0", std::nullopt};
         i.pinUvAuthProtocols = {2, 1};
         i.algorithms = {{6, std::nullopt}, {}};
       }},
      // {1: [_ "FIDO_2_0" and the payload ends without the break code.
      {"indefinite array without break", Bytes("A1 01 9F 68 4649444F5F325F30"),
       [](AuthenticatorInfo&) {}},
      // {1: array(3) "FIDO_2_0" and the payload ends.
      {"array count past the end", Bytes("A1 01 83 68 4649444F5F325F30"),
       [](AuthenticatorInfo&) {}},
      // map(3) {1: ["usb"], 7: 8, 5: 0x19 04 and the payload ends inside the number.
      {"truncated map", Bytes("A3 01 81 63 757362  07 08  05 19 04"),
       [](AuthenticatorInfo& i) {
         // A map cut off inside a member's value keeps the members already read, while an array
         // cut short, as in the two cases above, leaves the whole result empty.
         i.versions = {"usb"};
         i.maxCredentialCountInList = 8;
       }},
  };
  // SCOPED_TRACE adds the case name to any failure raised inside this iteration.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    AuthenticatorInfo expected;
    c.expect(expected);
    ExpectInfo(ParseAuthenticatorInfo(c.payload), expected);
  }
}

// Hex is uppercase with two characters per byte, so 512 bytes give 1024 characters. Absent, empty
// and longer-than-512 AAGUIDs all give an empty string, even though the parser keeps a 513-byte
// AAGUID.
TEST(AuthenticatorInfoTest, AaguidHexIsEmptyWithoutBytesOrPast512) {
  struct Case {
    const char* name;
    std::optional<std::vector<uint8_t>> aaguid;
    std::string hex;
  };
  const std::vector<Case> cases = {
      {"none", std::nullopt, ""},
      {"empty", std::vector<uint8_t>{}, ""},
      {"16 bytes", Bytes("2FC0579F 811347EA B116BB5A 8DB9202A"),
       "2FC0579F811347EAB116BB5A8DB9202A"},
      {"512 bytes", std::vector<uint8_t>(512, 0xAA), std::string(1024, 'A')},
      {"513 bytes", std::vector<uint8_t>(513, 0xAA), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AuthenticatorInfo info;
    info.aaguid = c.aaguid;
    EXPECT_EQ(info.AaguidHex(), c.hex);
  }
}

// The value is read as in the parse test: unsigned 21 counts as true. The option name must match
// exactly, so "clientPIN" does not set it.
TEST(AuthenticatorInfoTest, ClientPinSetOnlyWhenTheOptionReadsTrue) {
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    bool set;
  };
  const std::vector<Case> cases = {
      {"true", Bytes("A1 04 A1 69 636C69656E7450696E F5"), true},    // {4: {"clientPin": true}}
      {"false", Bytes("A1 04 A1 69 636C69656E7450696E F4"), false},  // {4: {"clientPin": false}}
      {"unsigned 21", Bytes("A1 04 A1 69 636C69656E7450696E 15"), true},  // {"clientPin": 21}
      {"other option", Bytes("A1 04 A1 62 726B F5"), false},              // {4: {"rk": true}}
      {"other case", Bytes("A1 04 A1 69 636C69656E7450494E F5"), false},  // {"clientPIN": true}
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseAuthenticatorInfo(c.payload).ClientPinSet(), c.set);
  }
}

// The identifier is -1 minus the CBOR argument, computed in int64_t: 6 gives -7, and 0xFFFFFFFF
// gives -4294967296, which int32_t could not hold. An absent argument gives an absent identifier.
TEST(AuthenticatorInfoTest, AlgorithmIdentifierIsMinusOneMinusTheArgument) {
  const std::vector<std::pair<std::optional<uint32_t>, std::optional<int64_t>>> cases = {
      {std::nullopt, std::nullopt},
      {6, -7},
      {256, -257},
      {0xFFFFFFFF, -4294967296},  // past int32_t
  };
  for (const auto& [argument, identifier] : cases) {
    EXPECT_EQ((Algorithm{argument, std::nullopt}.Identifier()), identifier);
  }
}

}  // namespace
}  // namespace tolvane::ctap
