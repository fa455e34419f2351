// The certificate block of the FIDO2 and U2F lists, the attestation signature check and the
// certificate files, on certificates made by the test.

#include "attestation/certificate_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "attestation/certificate_report_fixture.h"

namespace tolvane::attestation {
namespace {

// Renders a certificate that has a transports extension and an AAGUID extension and is signed by
// the subject key. It then checks every row the FIDO2 list gets, in order, starting with a blank
// pair of cells.
TEST_F(CertificateReportTest, RendersEveryRowInOrder) {
  CertificateRecipe recipe;
  // The transports value is a DER BIT STRING: tag, length 2, five unused bits, then 0x20, whose
  // bit is shown as USB.
  recipe.extensions = {{testing::kTransportsOidDer, {0x03, 0x02, 0x05, 0x20}},
                       {testing::kAaguidOidDer, testing::AaguidExtensionValue(kAaguid)}};
  const Bytes der = Certificate(recipe);
  // The signature covers signedData_ with the subject key, so the check must say YES. Render
  // returns 0 when the bytes parse as a certificate.
  ASSERT_EQ(Render(der, subjectKey_.Sign(signedData_)), 0);

  // The serial number and AAGUID rows end in a space because each byte is written as two hex
  // digits and a space. The AAGUID row shows the whole extension value, including its OCTET STRING
  // tag 04 and its length 0x10.
  const Rows expected = {
      {" ", " "},
      {"Version", "V3"},
      {"Serial number", "01 23 "},
      {"User", "C=SE, O=Quorlen Test, OU=Authenticator Attestation, CN=Tolvane Test 1"},
      {"Issuer", "Tolvane Test CA"},
      {"Validity period", "2023-01-02 03:04:05 - 2033-01-02 03:04:05"},
      {"Public key", base::HexUpperSpaced(subjectKey_.PublicPoint())},
      {"Base64 encode", Base64Encode(der)},
      {"Extentions(1.3.6.1.4.1.45724.2.1.1)", "03 02 05 20 ( USB )"},
      {"Extentions(1.3.6.1.4.1.45724.1.1.4)",
       "04 10 7D 1F 3C 52 A8 4E 4B 21 9C 0D 6E 15 F2 93 B8 40 "},
      {"Verify Result", "YES"},
  };
  EXPECT_EQ(list_.Snapshot(), expected);
  // 65 bytes: a marker byte followed by 64 bytes. The signature tests below rely on this length.
  EXPECT_EQ(subjectKey_.PublicPoint().size(), 65u);
  // No error or warning comes up: the AAGUID matches kAaguidText and the file was written.
  EXPECT_TRUE(prompts_.messages.empty());
}

// Each recipe differs from the default in one field. The list is cleared before each case so that
// ValueOf finds this case's row and not an earlier one.
TEST_F(CertificateReportTest, FieldVariantsRenderAsStored) {
  CertificateRecipe v1;
  v1.version = 1;
  CertificateRecipe highSerial;
  // A serial whose top bit is set carries a leading zero in DER to stay positive, and the row
  // shows it as stored: 00 80 01.
  highSerial.serial = {0x80, 0x01};
  CertificateRecipe longSerial;
  // A 20-byte serial is shown whole, with no cut.
  longSerial.serial = Bytes(20, 0x11);
  const struct {
    const char* name;
    CertificateRecipe recipe;
    const char* item;
    std::string value;
  } kCases[] = {
      {"version 1", v1, "Version", "V1"},
      {"serial with the sign bit", highSerial, "Serial number", "00 80 01 "},
      {"20-byte serial", longSerial, "Serial number", base::HexUpperSpaced(Bytes(20, 0x11))},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    list_.Clear();
    ASSERT_EQ(Render(Certificate(c.recipe)), 0);
    EXPECT_EQ(ValueOf(c.item), c.value);
  }
}

// Validity times are shown in the local zone. POSIX zone strings count west as positive, so JST-9
// is nine hours ahead of UTC and EST5 five hours behind. Example: EST5 moves 2023-01-01 03:04:05
// back across midnight and the year to 2022-12-31 22:04:05.
TEST_F(CertificateReportTest, ValidityIsShownInLocalTime) {
  const struct {
    const char* zone;
    const char* notBefore;
    const char* notAfter;
    const char* text;
  } kCases[] = {
      {"UTC", "20230102030405", "20330102030405", "2023-01-02 03:04:05 - 2033-01-02 03:04:05"},
      {"JST-9", "20230102030405", "20330102030405", "2023-01-02 12:04:05 - 2033-01-02 12:04:05"},
      {"EST5", "20230101030405", "20330102030405", "2022-12-31 22:04:05 - 2033-01-01 22:04:05"},
      // GeneralizedTime on both ends of the range.
      {"UTC", "19500101000000", "99991231235959", "1950-01-01 00:00:00 - 9999-12-31 23:59:59"},
      {"JST-9", "19500101000000", "20500101000000", "1950-01-01 09:00:00 - 2050-01-01 09:00:00"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.zone);
    // The zone is set for each case inside the loop, so every case starts from its own zone.
    test_support::ScopedTimeZone zone(c.zone);
    CertificateRecipe recipe;
    recipe.notBefore = c.notBefore;
    recipe.notAfter = c.notAfter;
    list_.Clear();
    ASSERT_EQ(Render(Certificate(recipe)), 0);
    EXPECT_EQ(ValueOf("Validity period"), c.text);
  }
}

// The Issuer row shows a single attribute: the common name if there is one, else the
// organizational unit, else the organization. With a country and an e-mail address only, it shows
// the address, and with a country alone the row is empty.
TEST_F(CertificateReportTest, TheIssuerIsShownByItsDisplayName) {
  const struct {
    const char* issuer;
    const char* shown;
  } kCases[] = {
      {"C=SE, O=Quorlen, OU=Keys, CN=Quorlen Root", "Quorlen Root"},
      {"C=SE, O=Quorlen, OU=Keys", "Keys"},
      {"C=SE, O=Quorlen", "Quorlen"},
      {"C=SE, emailAddress=ca@quorlen.invalid", "ca@quorlen.invalid"},
      {"C=SE", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.issuer);
    CertificateRecipe recipe;
    recipe.issuer = c.issuer;
    list_.Clear();
    ASSERT_EQ(Render(Certificate(recipe)), 0);
    EXPECT_EQ(ValueOf("Issuer"), c.shown);
  }
}

// Found by fuzz_u2f_registration: a name cut at the 511-byte row limit kept half of a U+FFFD.
TEST_F(CertificateReportTest, LongNamesAreCutAtACharacterBoundary) {
  // The subject is 3 + 250 + 5 + 250 + 4 + 100 = 612 bytes, all ASCII. That is past the 511-byte
  // limit, so the User row keeps exactly the first 511 bytes.
  CertificateRecipe recipe;
  recipe.subject = "CN=" + std::string(250, 'A') + ", OU=" + std::string(250, 'B') +
                   ", O=" + std::string(100, 'C');
  // 200 bytes that are no UTF-8 become 600 bytes of U+FFFD; 170 whole ones fit in 511 bytes.
  recipe.issuer = "CN=" + std::string(200, '\xFF');
  ASSERT_EQ(Render(Certificate(recipe)), 0);

  // 170 times three bytes is 510. A 171st replacement character would end at byte 513, so the cut
  // drops it whole rather than keeping part of it.
  std::string replacements;
  for (int i = 0; i < 170; ++i) replacements += "\xEF\xBF\xBD";
  EXPECT_EQ(ValueOf("Issuer"), replacements);
  EXPECT_EQ(ValueOf("User"), recipe.subject.substr(0, 511));
}

// Helpers for the name table: UTF-16BE and UTF-32BE of code points, and UTF-8 repeated.
std::string Utf16Be(std::initializer_list<uint32_t> units) {
  std::string bytes;
  // Each unit is written high byte first. Callers pass surrogate halves as separate units, as the
  // BMPString case does.
  for (uint32_t unit : units) {
    bytes.push_back(static_cast<char>(unit >> 8));
    bytes.push_back(static_cast<char>(unit & 0xFF));
  }
  return bytes;
}

std::string Utf32Be(std::initializer_list<uint32_t> codePoints) {
  std::string bytes;
  for (uint32_t cp : codePoints) {
    // Shifts of 24, 16, 8 and 0 write four bytes, most significant first; the char cast keeps the
    // low byte of each shift.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(cp >> shift));
  }
  return bytes;
}

// Concatenates count copies of piece; a count of zero gives an empty string.
std::string Repeat(const std::string& piece, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// Each case builds a subject from raw attributes (OID bytes, ASN.1 string tag, value bytes) and
// checks how the User row decodes it. Verify Result is there only in the cases whose subject holds
// the attestation OU.
TEST_F(CertificateReportTest, SubjectNamesShowEveryAttributeDecodedByItsType) {
  using testing::NameAttribute;
  constexpr uint8_t kUtf8 = 0x0C, kPrintable = 0x13, kTeletex = 0x14, kIa5 = 0x16,
                    kUniversal = 0x1C, kBmp = 0x1E, kBitString = 0x03;
  const std::string kC = "\x55\x04\x06", kO = "\x55\x04\x0A", kOu = "\x55\x04\x0B",
                    kCn = "\x55\x04\x03", kL = "\x55\x04\x07", kSt = "\x55\x04\x08",
                    kEmail = "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x01";
  // With this OU, a subject gets a Verify Result row, as OnlyAttestationSubjectsGetAVerifyResult
  // shows.
  const NameAttribute kAttestationOu{kOu, kUtf8, "Authenticator Attestation"};
  const std::string kZhe = "\xD0\x96";  // U+0416, two bytes in UTF-8
  const struct {
    const char* name;
    std::vector<NameAttribute> subject;
    std::string user;
    std::optional<std::string> verifyResult;  // none: no "Verify Result" row
  } kCases[] = {
      // x509_dn_gets refused this name whole: "User" was empty and "Verify Result" was missing.
      {"300-byte common name",
       {kAttestationOu, {kCn, kUtf8, std::string(300, 'A')}},
       "OU=Authenticator Attestation, CN=" + std::string(300, 'A'),
       "YES"},
      {"UTF8String with non-ASCII text",
       {{kC, kPrintable, "SE"}, {kO, kUtf8, "Quorl\xC3\xA9n T\xC3\xABst AB"}, kAttestationOu},
       "C=SE, O=Quorl\xC3\xA9n T\xC3\xABst AB, OU=Authenticator Attestation",
       "YES"},
      // "Ключ" and a key emoji as a surrogate pair.
      {"BMPString as UTF-16BE",
       {{kCn, kBmp, Utf16Be({0x041A, 0x043B, 0x044E, 0x0447, 0x20, 0xD83D, 0xDD11})}},
       "CN=\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87 \xF0\x9F\x94\x91",
       std::nullopt},
      {"UniversalString as UTF-32BE",
       {{kCn, kUniversal, Utf32Be({0x3A9, 0x1F511})}},
       "CN=\xCE\xA9\xF0\x9F\x94\x91",
       std::nullopt},
      {"TeletexString as Latin-1",
       {{kL, kTeletex,
         "K\xF8"
         "benhavn"}},
       "L=K\xC3\xB8"
       "benhavn",
       std::nullopt},
      {"every short name and IA5String",
       {{kC, kPrintable, "SE"},
        {kSt, kUtf8, "Sk\xC3\xA5ne"},
        {kL, kUtf8, "Lund"},
        {kO, kUtf8, "Quorlen"},
        {kOu, kUtf8, "Keys"},
        {kCn, kUtf8, "Quorlen Key"},
        {kEmail, kIa5, "keys@quorlen.invalid"}},
       "C=SE, ST=Sk\xC3\xA5ne, L=Lund, O=Quorlen, OU=Keys, CN=Quorlen Key, "
       "E=keys@quorlen.invalid",
       std::nullopt},
      // organizationIdentifier (2.5.4.97), a FIDO arc of three bytes, a first subidentifier
      // past 80 (2.999), an arc wider than 64 bits and a last arc cut short.
      {"other types by their dotted OID",
       {{"\x55\x04\x61", kUtf8, "VATSE-556000"},
        {"\x2B\x06\x01\x04\x01\x82\xE5\x1C\x09", kUtf8, "x"},
        {"\x88\x37\x01", kUtf8, "y"},
        {"\x2B" + std::string(10, '\xFF') + "\x7F\x01", kUtf8, "z"},
        {"\x2B\x06\x86", kUtf8, "w"}},
       "2.5.4.97=VATSE-556000, 1.3.6.1.4.1.45724.9=x, 2.999.1=y, 1.3.?.1=z, 1.3.6.?=w",
       std::nullopt},
      {"a value that is no string shows its bytes",
       {{"\x09\x92\x26\x89\x93\xF2\x2C\x64\x01\x2C", kBitString, std::string("\x00\xAB", 2)}},
       "0.9.2342.19200300.100.1.44=#00AB",
       std::nullopt},
      {"control characters escaped in every type",
       {{kCn, kUtf8, "Key\x1B]0;owned\x07"},
        {kO, kBmp, Utf16Be({0x41, 0x9B, 0x32, 0x4A})},
        {kOu, kTeletex,
         "a\x0D\x0A"
         "b"}},
       "CN=Key\\x1b]0;owned\\x07, O=A\\x9b2J, OU=a\\x0d\\x0ab",
       std::nullopt},
      {"NUL ends a value",
       {{kCn, kBmp, Utf16Be({0x41, 0x00, 0x42})}, {kO, kUtf8, std::string("C\0D", 3)}},
       "CN=A, O=C",
       std::nullopt},
      // 8 bytes of "C=S, CN=", then two-byte letters: the 511th byte would be half of one.
      {"long name cut on a character boundary",
       {{kC, kPrintable, "S"}, {kCn, kBmp, Repeat(std::string("\x04\x16", 2), 300)}},
       "C=S, CN=" + Repeat(kZhe, 251),
       std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CertificateRecipe recipe;
    recipe.subjectAttributes = c.subject;
    list_.Clear();
    // Every case is signed with the subject key, so where the row exists it must say YES.
    ASSERT_EQ(Render(Certificate(recipe), subjectKey_.Sign(signedData_)), 0);
    // In the long-name case, 8 + 251 × 2 = 510 bytes. The 252nd letter would end at byte 512, past
    // 511, so it is dropped whole.
    EXPECT_EQ(ValueOf("User"), c.user);
    EXPECT_EQ(ValueOf("Verify Result"), c.verifyResult);
  }
}

// Bits are named from the most significant down: 0x80 BluetoothRadio, 0x40
// BluetoothLowEnergyRadio, 0x20 USB, 0x10 NFC, so 0x30 reads USB, NFC. A bit with no name, such as
// 0x08, adds nothing. An empty value still gives the row, with empty text.
TEST_F(CertificateReportTest, TransportBitsAreNamedInTableOrder) {
  const struct {
    Bytes value;
    const char* text;
  } kCases[] = {
      {{0x03, 0x02, 0x05, 0x20}, "03 02 05 20 ( USB )"},
      {{0x03, 0x02, 0x04, 0x30}, "03 02 04 30 ( USB, NFC )"},
      {{0x03, 0x02, 0x04, 0xF0},
       "03 02 04 F0 ( BluetoothRadio, BluetoothLowEnergyRadio, USB, NFC )"},
      {{0x03, 0x02, 0x07, 0x80}, "03 02 07 80 ( BluetoothRadio )"},
      {{0x03, 0x02, 0x03, 0x08}, "03 02 03 08 "},
      {{0x03, 0x01, 0x00}, "03 01 00 "},
      {{}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    CertificateRecipe recipe;
    recipe.extensions = {{testing::kTransportsOidDer, c.value}};
    list_.Clear();
    ASSERT_EQ(Render(Certificate(recipe)), 0);
    EXPECT_EQ(ValueOf("Extentions(1.3.6.1.4.1.45724.2.1.1)"), c.text);
  }
}

// The AAGUID is compared with the survey's text exactly as written. Upper-case hex with no dashes
// matches; lower-case or empty text counts as different and brings one error. Without the
// extension nothing is compared.
TEST_F(CertificateReportTest, TheAaguidIsComparedWithTheSurveysText) {
  const struct {
    const char* name;
    bool withExtension;
    std::string hardware;
    bool warned;
  } kCases[] = {
      {"equal", true, kAaguidText, false},
      {"different", true, "00000000000000000000000000000000", true},
      {"lower-case survey text", true, "7d1f3c52a84e4b219c0d6e15f293b840", true},
      {"survey found none", true, "", true},
      {"no extension, no survey aaguid", false, "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CertificateRecipe recipe;
    if (c.withExtension) {
      recipe.extensions = {{testing::kAaguidOidDer, testing::AaguidExtensionValue(kAaguid)}};
    }
    list_.Clear();
    prompts_.messages.clear();
    // An empty signature is passed because only the AAGUID check matters here.
    ASSERT_EQ(Render(Certificate(recipe), {}, c.hardware), 0);
    // The AAGUID row exists exactly when the certificate carries the extension.
    EXPECT_EQ(ValueOf("Extentions(1.3.6.1.4.1.45724.1.1.4)").has_value(), c.withExtension);
    const std::vector<std::string> errors = prompts_.TextsOf(ScriptedPrompts::Kind::kError);
    if (c.warned) {
      EXPECT_EQ(errors, std::vector<std::string>{
                            "The aagid in the certificate is inconsistent with the hardinfo!"});
      EXPECT_TRUE(ValueOf("Base64 encode").has_value()) << "rendering must go on";
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
}

// A Verify Result row appears when the subject contains "Attestation" with a capital A. Lower-case
// "attestation" or other names give no row.
TEST_F(CertificateReportTest, OnlyAttestationSubjectsGetAVerifyResult) {
  const struct {
    const char* subject;
    bool row;
  } kCases[] = {
      {"C=SE, O=Quorlen, OU=Authenticator Attestation, CN=Key", true},
      {"CN=Attestation", true},
      {"CN=attestation key", false},
      {"CN=Short", false},
      {"C=SE, O=Quorlen, CN=Batch Certificate", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.subject);
    CertificateRecipe recipe;
    recipe.subject = c.subject;
    list_.Clear();
    ASSERT_EQ(Render(Certificate(recipe), subjectKey_.Sign(signedData_)), 0);
    EXPECT_EQ(ValueOf("Verify Result"), c.row ? std::optional<std::string>("YES") : std::nullopt);
  }
}

// The default subject carries the attestation OU, so the row is there in every case. Each way of
// failing, whether wrong data, wrong key, no signature or bytes that are not DER, shows NO rather
// than dropping the row.
TEST_F(CertificateReportTest, AWrongSignatureShowsNo) {
  const Bytes der = Certificate({});
  Bytes otherData = signedData_;
  // Flipping the last bit of the data means the signature now covers other bytes.
  otherData.back() ^= 1;
  TestKey otherKey;
  const struct {
    const char* name;
    Bytes signature;
  } kCases[] = {
      {"other data", subjectKey_.Sign(otherData)},
      {"other key", otherKey.Sign(signedData_)},
      {"no signature", {}},
      {"not DER", Bytes(72, 0x30)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    list_.Clear();
    ASSERT_EQ(Render(der, c.signature), 0);
    EXPECT_EQ(ValueOf("Verify Result"), "NO");
  }
}

// Bytes that do not parse make Render return 1. They leave only the blank first row and one error,
// and no file is written.
TEST_F(CertificateReportTest, BytesThatAreNoCertificateLeaveOnlyTheSeparator) {
  const Bytes der = Certificate({});
  const struct {
    const char* name;
    Bytes bytes;
  } kCases[] = {
      {"empty", {}},
      {"garbage", Bytes(300, 0xA5)},
      {"truncated", Bytes(der.begin(), der.end() - 1)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    list_.Clear();
    prompts_.messages.clear();
    EXPECT_EQ(Render(c.bytes), 1);
    EXPECT_EQ(list_.Snapshot(), (Rows{{" ", " "}}));
    EXPECT_EQ(prompts_.TextsOf(ScriptedPrompts::Kind::kError),
              std::vector<std::string>{"Fetch certifications failed2222!"});
  }
  // None of the three inputs recorded a path or left a file in the directory.
  EXPECT_TRUE(path_.empty());
  EXPECT_TRUE(dir_.Names().empty());
}

// An unknown extension marked critical does not make the certificate fail to parse. The critical
// transports extension after it is still decoded, with 0x10 shown as NFC.
TEST_F(CertificateReportTest, AnUnknownCriticalExtensionDoesNotStopTheParse) {
  CertificateRecipe recipe;
  recipe.extensions = {{"\x2B\x06\x01\x04\x01\x83\x8A\x3B\x01", {0x05, 0x00}, /*critical=*/true},
                       {testing::kTransportsOidDer, {0x03, 0x02, 0x04, 0x10}, /*critical=*/true}};
  ASSERT_EQ(Render(Certificate(recipe)), 0);
  EXPECT_EQ(ValueOf("Extentions(1.3.6.1.4.1.45724.2.1.1)"), "03 02 04 10 ( NFC )");
}

// --- VerifyAttestationSignature -------------------------------------------------------------

class AttestationSignatureTest : public ::testing::Test {
 protected:
  TestKey key_;
  // Fixed bytes that the key signs in each test.
  const Bytes data_ = Bytes(37 + 32, 0x5C);
};

// r is 33 bytes when its top bit is set, 31 when its top byte happens to be zero.
TEST_F(AttestationSignatureTest, AnyValidDerLengthOfRVerifies) {
  // signature[3] is the length byte of r: byte 0 is the SEQUENCE tag, byte 1 its length and byte 2
  // the INTEGER tag.
  for (size_t rLength : {33u, 32u, 31u}) {
    SCOPED_TRACE(rLength);
    const Bytes signature = key_.SignWithRLength(data_, rLength);
    // The size check keeps the index in bounds when no signature could be made.
    ASSERT_EQ(signature.size() > 3 ? signature[3] : 0, rLength) << "no such signature found";
    EXPECT_EQ(VerifyAttestationSignature(key_.PublicPoint(), data_, signature), 0);
  }
}

// Each case breaks one thing and keeps the rest valid. The last check proves that the same key,
// data and signature verify when nothing is broken, so every failure comes from that one change.
TEST_F(AttestationSignatureTest, RejectsWhatIsNotAValidSignatureForThisKey) {
  const Bytes signature = key_.Sign(data_);
  Bytes point = key_.PublicPoint();
  Bytes withTrailer = signature;
  withTrailer.push_back(0x00);
  Bytes lengthTooLong = signature;
  // One more in the SEQUENCE length claims a byte past the end of the signature.
  lengthTooLong[1] = static_cast<uint8_t>(lengthTooLong[1] + 1);
  Bytes offCurve = point;
  // Flips the low bit of the last byte, index 64 of the 65-byte point.
  offCurve[64] ^= 1;
  const struct {
    const char* name;
    Bytes key;
    Bytes signature;
  } kCases[] = {
      {"64-byte key", Bytes(point.begin() + 1, point.end()), signature},
      {"66-byte key",
       [&] {
         // A 66-byte key: the valid point with a zero byte appended.
         Bytes k = point;
         k.push_back(0);
         return k;
       }(),
       signature},
      {"point off the curve", offCurve, signature},
      {"trailing byte", point, withTrailer},
      {"sequence longer than the bytes", point, lengthTooLong},
      {"empty signature", point, {}},
      {"truncated signature", point, Bytes(signature.begin(), signature.end() - 1)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(VerifyAttestationSignature(c.key, data_, c.signature), 0);
  }
  EXPECT_EQ(VerifyAttestationSignature(point, data_, signature), 0);
}

// With the first byte set to 0x00, the signature still verifies, so only the 64 bytes after it are
// used.
TEST_F(AttestationSignatureTest, TheKeysMarkerByteIsNotExamined) {
  Bytes point = key_.PublicPoint();
  point[0] = 0x00;
  EXPECT_EQ(VerifyAttestationSignature(point, data_, key_.Sign(data_)), 0);
}

// --- Certificate files ----------------------------------------------------------------------

TEST_F(CertificateReportTest, ClearingDeletesOnlyTheLastFile) {
  // Each Render writes its own file and puts its name in path_, replacing the first name.
  // DeleteTempCertFile removes only the file path_ names, so the first file stays.
  ASSERT_EQ(Render(Certificate({})), 0);
  const std::string first = path_;
  ASSERT_EQ(Render(Certificate({})), 0);
  const std::string second = path_;
  ASSERT_NE(first, second);
  EXPECT_EQ(dir_.Names().size(), 2u);
  DeleteTempCertFile(path_);
  EXPECT_TRUE(testing::FileExists(first));
  EXPECT_FALSE(testing::FileExists(second));
  // Deleting does not clear the member, so a second call gets the same name.
  EXPECT_EQ(path_, second) << "the member keeps its text";
  DeleteTempCertFile(path_);  // already gone: nothing happens
}

// Export writes the stored DER bytes into a new file, records its name in path_, and hands that
// name to the shell. The file written by rendering stays where it was.
TEST_F(CertificateReportTest, ExportWritesTheReadBytesAgainAndOpensThem) {
  const Bytes der = Certificate({});
  ASSERT_EQ(Render(der), 0);
  const std::string rendered = path_;
  // The parsed certificate keeps its DER bytes, and the export writes exactly these.
  ASSERT_EQ(fetch_.certificates.size(), 1u);

  test_support::RecordingShell shell;
  ExportCertificate(fetch_.certificates[0].der, path_, shell, prompts_);
  ASSERT_NE(path_, rendered);
  EXPECT_EQ(shell.opened, std::vector<std::string>{path_});
  EXPECT_EQ(testing::ReadFile(path_), testing::ReadFile(rendered));
  EXPECT_EQ(testing::ReadFile(path_), der);
  EXPECT_TRUE(testing::FileExists(rendered)) << "the rendered file is not deleted by an export";
}

// Empty bytes still make a file, an empty one, and that file is opened.
TEST_F(CertificateReportTest, ExportOfNoBytesOpensAnEmptyFile) {
  {
    test_support::RecordingShell shell;
    ExportCertificate({}, path_, shell, prompts_);
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], path_);
    EXPECT_TRUE(testing::FileExists(path_));
    EXPECT_TRUE(testing::ReadFile(path_).empty());
  }
}

// Rendering and export under a temporary directory that cannot take the file: the rows are
// shown, the warning says why, and no path is recorded, kept or handed to the viewer.
TEST_F(CertificateReportTest, AFileThatCannotBeWrittenIsNeitherRecordedNorOpened) {
  // ScopedTmpdir points the temporary directory at a path that does not exist, so each write fails
  // with the system's reason.
  const Bytes der = Certificate({});
  const std::string missing = dir_.path() + "/absent";
  const std::string expected =
      "The certificate file could not be written: No such file or directory";
  testing::ScopedTmpdir tmpdir(missing);

  // Render still returns 0 and shows every row. The failed write only adds a warning, not an
  // error.
  ASSERT_EQ(Render(der), 0);
  EXPECT_EQ(ValueOf("Base64 encode"), Base64Encode(der));
  EXPECT_EQ(prompts_.TextsOf(ScriptedPrompts::Kind::kWarning), std::vector<std::string>{expected});
  EXPECT_TRUE(path_.empty());
  ASSERT_EQ(fetch_.certificates.size(), 1u);
  // Neither the member nor the certificate record keeps a path, so nothing names a file that was
  // never written.
  EXPECT_TRUE(fetch_.certificates[0].filePath.empty());

  prompts_.messages.clear();
  test_support::RecordingShell shell;
  // Export meets the same failure: the same warning, nothing opened, and path_ still empty.
  ExportCertificate(der, path_, shell, prompts_);
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_EQ(prompts_.TextsOf(ScriptedPrompts::Kind::kWarning), std::vector<std::string>{expected});
  EXPECT_TRUE(path_.empty());
}

}  // namespace
}  // namespace tolvane::attestation
