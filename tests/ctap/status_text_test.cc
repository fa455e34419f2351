/*
 * Checks GetStatusText against fixed expectations. One parameterized body compares the text for
 * each TextCase's code, and it is instantiated twice: once for one-byte CTAP codes and once for
 * two-byte ISO 7816 status words. A separate test sweeps every code from 0 to 0xFF and counts the
 * ones that do not fall back. Codes with no entry, including negatives, values above 16 bits and
 * 0x9000, must all give the fallback text.
 */
#include "ctap/status_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tolvane::ctap {
namespace {

// The fallback for any code without an entry; every hole and out-of-range case is compared against
// this one string.
constexpr char kUnknown[] = "Unknown Error";

// Code is int32_t so that negative and above-16-bit values reach GetStatusText exactly as written.
struct TextCase {
  int32_t code;
  const char* text;
};

class StatusTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(StatusTextTest, GivesText) {
  EXPECT_EQ(GetStatusText(GetParam().code), GetParam().text);
}

// Only the end points of the extension and vendor ranges (0xE0, 0xEF, 0xF0, 0xFF) are expected to
// have texts, while 0xE1, 0xEE, 0xF1 and 0xFE must fall back. The sweep below pins the total at
// 52.
INSTANTIATE_TEST_SUITE_P(
    CtapCodes, StatusTextTest,
    testing::Values(
        TextCase{0x00, "successful."}, TextCase{0x01, "The command is not a valid CTAP command."},
        TextCase{0x0B, "Command not allowed on this cid."},
        TextCase{0x11, "Invalid/unexpected CBOR error."},
        TextCase{0x12, "Error when parsing CBOR."},
        // Shared texts.
        TextCase{0x15, "Limit for number of items exceeded."},
        TextCase{0x17, "Limit for number of items exceeded."},
        TextCase{0x16, "Unsupported extension."}, TextCase{0x18, "Unsupported extension."},
        TextCase{0x2B, "Unsupported option."}, TextCase{0x2C, "Unsupported option."},
        TextCase{0xE0, "Extension specific error."}, TextCase{0xEF, "Extension specific error."},
        TextCase{0xF0, "Vendor specific error."}, TextCase{0xFF, "Vendor specific error."},
        // Two different "Processing" texts.
        TextCase{0x21, "Processing (Lengthy operation is in progress)."},
        TextCase{0x24, "Processing, lengthy operation is in progress."},
        TextCase{0x30,
                 "Continuation command, such as, authenticatorGetNextAssertion not "
                 "allowed."},
        TextCase{0x33, "PIN authentication,pinAuth, verification failed."},
        TextCase{0x34,
                 "PIN authentication,pinAuth, blocked. Requires power recycle to "
                 "reset."},
        TextCase{0x38, "pinToken expired on authenticator."},
        TextCase{0x3B, "User presence is required for the requested operation."},
        TextCase{0x7F, "Other unspecified error."}, TextCase{0xDF, "CTAP 2 spec last error."},
        // Holes of the table.
        TextCase{0x07, kUnknown}, TextCase{0x09, kUnknown}, TextCase{0x0C, kUnknown},
        TextCase{0x0F, kUnknown}, TextCase{0x1A, kUnknown}, TextCase{0x20, kUnknown},
        TextCase{0x3C, kUnknown}, TextCase{0x7E, kUnknown}, TextCase{0x80, kUnknown},
        TextCase{0xDE, kUnknown}, TextCase{0xE1, kUnknown}, TextCase{0xEE, kUnknown},
        TextCase{0xF1, kUnknown}, TextCase{0xFE, kUnknown}));

// A status-word text is its description, then ", 0x" and the code as four uppercase hex digits.
// 0x6985 - 0x10000 is -38523, whose low 16 bits are 0x6985, so its fallback shows that the code is
// not cut to 16 bits.
INSTANTIATE_TEST_SUITE_P(
    StatusWords, StatusTextTest,
    testing::Values(
        TextCase{0x6200, "Application has been logically deleted, 0x6200"},
        TextCase{0x6310, "More data available, 0x6310"}, TextCase{0x6581, "Memory Failure, 0x6581"},
        TextCase{0x6985, "Conditions of use not satisfied, 0x6985"},
        TextCase{0x6A86, "Incorrect P1 P2, 0x6A86"}, TextCase{0x6E00, "Invalid class, 0x6E00"},
        // ISO success is not a failure text.
        TextCase{0x9000, kUnknown},
        // Neighbours and families are not matched by range.
        TextCase{0x6984, kUnknown}, TextCase{0x6986, kUnknown}, TextCase{0x6100, kUnknown},
        TextCase{0x61FF, kUnknown}, TextCase{0x6C00, kUnknown}, TextCase{0x6A00, kUnknown},
        // Nothing is masked: high bits never reach a status word or a CTAP code.
        TextCase{0x16985, kUnknown}, TextCase{0x10000, kUnknown}, TextCase{0x100, kUnknown},
        TextCase{0x1FF, kUnknown}, TextCase{0x6985 - 0x10000, kUnknown},
        // Local failure and gateway codes.
        TextCase{-1, kUnknown}, TextCase{INT32_MIN, kUnknown}, TextCase{INT32_MAX, kUnknown},
        TextCase{0xFFFB, kUnknown}, TextCase{0xFFFE, kUnknown}));

// Across the whole one-byte range: exactly the 52 listed codes have a text, and those texts are
// 47 distinct ones (five pairs share one), none carrying a status word.
TEST(StatusText, EveryOneByteCodeHasItsTextOrTheFallback) {
  int known = 0;
  // The set merges shared texts, which is how 52 known codes come down to 47 entries.
  std::set<std::string> texts;
  for (int32_t code = 0; code <= 0xFF; ++code) {
    const std::string text = GetStatusText(code);
    if (text == kUnknown) continue;
    ++known;
    texts.insert(text);
    // No one-byte code may get the status-word format with its code in hex.
    EXPECT_EQ(text.find("0x"), std::string::npos) << code;
  }
  EXPECT_EQ(known, 52);
  EXPECT_EQ(texts.size(), 47u);
}

}  // namespace
}  // namespace tolvane::ctap
