/*
 * Builds the authenticatorGetInfo rows of the hardware list from a parsed AuthenticatorInfo. The
 * first row carries the caption "authenticatorGetInfo" and the versions. Every later row goes
 * through RowWriter, with a single-space caption and its whole text in the value column. Rows
 * follow the order of the members' numbers, and every member other than versions gives a row only
 * when it holds something. Numbers are printed by Decimal as signed 32-bit values, and
 * SplitOptionsText cuts the options text into width-limited rows.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/text.h"
#include "report/report_rows.h"

namespace tolvane::report {

namespace {

using ctap::AuthenticatorInfo;
using ctap::OptionValue;

constexpr size_t kOptionsRowLimit = 96;
constexpr char kContinuationIndent[] = "             ";  // 13 spaces

struct UnsignedCaption {
  const char* caption;
  // A pointer to an optional member, read as info.*member, lets members 13 to 18 share one loop in
  // AuthenticatorInfoRows.
  std::optional<uint32_t> AuthenticatorInfo::*member;
};

constexpr std::array<UnsignedCaption, 6> kUnsignedMembers13To18 = {{
    {"minPINLength: ", &AuthenticatorInfo::minPinLength},
    {"firmwareVersion: ", &AuthenticatorInfo::firmwareVersion},
    {"maxCredBlobLength: ", &AuthenticatorInfo::maxCredBlobLength},
    {"maxRPIDsForSetMinPINLength: ", &AuthenticatorInfo::maxRpIdsForSetMinPinLength},
    {"preferredPlatformUvAttempts: ", &AuthenticatorInfo::preferredPlatformUvAttempts},
    {"uvModality: ", &AuthenticatorInfo::uvModality},
}};

// The value read as a signed 32-bit number, as "%d" would print it.
std::string Decimal(uint32_t value) {
  // Sixteen characters hold the longest int32 text, "-2147483648", which has 11.
  char digits[16];
  // The cast makes 0xFFFFFFFF print as "-1".
  const auto end = std::to_chars(digits, digits + sizeof(digits), static_cast<int32_t>(value)).ptr;
  return std::string(digits, end);
}

// The rows after the first carry their text in the value column.
class RowWriter {
 public:
  explicit RowWriter(RenderedRows& rows) : rows_(rows) {}
  void Add(std::string caption, std::string value, model::RowTag tag = {}) {
    rows_.Add(std::move(caption), std::move(value), tag);
  }
  // Rows written this way get a single-space caption.
  void Add(std::string value, model::RowTag tag = {}) { Add(" ", std::move(value), tag); }

 private:
  RenderedRows& rows_;
};

// Each text followed by two spaces; an element that was not a text gives only the spaces.
std::string JoinTexts(const AuthenticatorInfo::TextList& texts) {
  std::string joined;
  for (const std::optional<std::string>& text : texts) {
    if (text) joined += *text;
    // The spaces follow even a missing element, so a list holding one missing element still gives
    // "  " and AddTextsRow writes its row. Only an empty list gives no row.
    joined += "  ";
  }
  return joined;
}

void AddTextsRow(RowWriter& rows, const char* caption, const AuthenticatorInfo::TextList& texts) {
  const std::string joined = JoinTexts(texts);
  if (!joined.empty()) rows.Add(caption + joined);
}

void AddAaguidRow(RowWriter& rows, const AuthenticatorInfo& info) {
  std::string digits = info.AaguidHex();
  for (char& c : digits) {
    // The hex digits are lowered, e.g. "AB12" becomes "ab12"; an empty AaguidHex gives no row.
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  // A double-click on it opens the model's metadata page.
  if (!digits.empty()) rows.Add("aaguid: " + digits, {model::RowRole::kLink, -1});
}

void AddOptionsRows(RowWriter& rows, const AuthenticatorInfo& info) {
  std::string collected;
  for (size_t i = 0; i < ctap::kOptionNames.size(); ++i) {
    // Options follow the order of ctap::kOptionNames, and absent ones are left out. Each present
    // option adds "name=true  " or "name=false  ".
    if (info.options[i] == OptionValue::kAbsent) continue;
    collected += ctap::kOptionNames[i];
    collected += info.options[i] == OptionValue::kTrue ? "=true  " : "=false  ";
  }
  if (collected.empty()) return;
  for (std::string& row : SplitOptionsText("options: " + collected)) rows.Add(std::move(row));
}

std::string JoinAlgorithms(const std::vector<ctap::Algorithm>& algorithms) {
  std::string joined;
  // For an argument of 6, ~6 is 0xFFFFFFF9, which Decimal prints as -7. "type=" is written for
  // every algorithm, with nothing after it when the type is absent.
  for (const ctap::Algorithm& algorithm : algorithms) {
    // -1 - argument, taken as a signed 32-bit number.
    if (algorithm.algArgument) joined += "alg=" + Decimal(~*algorithm.algArgument) + "  ";
    joined += "type=";
    if (algorithm.type) joined += *algorithm.type;
  }
  return joined;
}

// The row text is built only for a member that is there: most are absent.
void AddUnsignedRow(RowWriter& rows, std::string_view caption, std::optional<uint32_t> value,
                    const char* suffix) {
  // An absent member gives no row and builds no text.
  if (!value) return;
  std::string text(caption);
  text += Decimal(*value);
  text += suffix;
  rows.Add(std::move(text));
}

}  // namespace

std::vector<std::string> SplitOptionsText(const std::string& text) {
  // Views into `text`: the pieces are only copied into the rows they join.
  std::vector<std::string_view> pieces;
  const std::string_view all(text);
  size_t begin = 0;
  while (true) {
    // Each single space splits the text, so two spaces in a row give an empty piece. Rejoining
    // with one space per piece puts the double spaces between options back.
    const size_t space = all.find(' ', begin);
    if (space == std::string_view::npos) {
      // The text after the last space is always pushed, so pieces holds at least one element for
      // pieces.back() below.
      pieces.push_back(all.substr(begin));
      break;
    }
    pieces.push_back(all.substr(begin, space - begin));
    begin = space + 1;
  }

  std::vector<std::string> rows;
  std::string row;
  // Walks every piece but the last, which is joined after the loop.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    // The test leaves out the joining space. A 90-character row takes a 5-character piece because
    // 95 < 96, and then ends at 96 characters.
    if (row.size() + pieces[i].size() < kOptionsRowLimit) {
      if (i != 0) row += ' ';
      row += pieces[i];
    } else {
      rows.push_back(std::move(row));
      // The finished row is kept, and the new row starts with kContinuationIndent plus one more
      // space before the piece.
      row = std::string(kContinuationIndent) + ' ';
      row += pieces[i];
    }
  }
  // The last piece joins without the length test.
  if (pieces.size() > 1) row += ' ';
  row += pieces.back();
  rows.push_back(std::move(row));
  return rows;
}

RenderedRows AuthenticatorInfoRows(const ctap::AuthenticatorInfo& info) {
  RenderedRows rendered;
  RowWriter rows(rendered);

  // 1: versions, always a row.
  rows.Add("authenticatorGetInfo", "versions: " + JoinTexts(info.versions));
  AddTextsRow(rows, "extensions: ", info.extensions);
  AddAaguidRow(rows, info);
  AddOptionsRows(rows, info);

  // 5: maxMsgSize, the only number without trailing spaces.
  AddUnsignedRow(rows, "maxMsgSize: ", info.maxMsgSize, "");

  std::string protocols;
  // Each protocol is followed by two spaces; an empty protocol list gives no row.
  for (const uint32_t protocol : info.pinUvAuthProtocols) protocols += Decimal(protocol) + "  ";
  if (!protocols.empty()) rows.Add("pinUvAuthProtocols: " + protocols);

  AddUnsignedRow(rows, "maxCredentialCountInList: ", info.maxCredentialCountInList, "  ");
  AddUnsignedRow(rows, "maxCredentialIdLength: ", info.maxCredentialIdLength, "  ");
  AddTextsRow(rows, "transports: ", info.transports);

  const std::string algorithms = JoinAlgorithms(info.algorithms);
  if (!algorithms.empty()) rows.Add("algorithms: " + algorithms);

  AddUnsignedRow(rows, "maxSerializedLargeBlobArray: ", info.maxSerializedLargeBlobArray, "  ");
  // An absent forcePinChange matches neither test and writes no row.
  if (info.forcePinChange == OptionValue::kTrue) rows.Add("forcePINChange: true  ");
  if (info.forcePinChange == OptionValue::kFalse) rows.Add("forcePINChange: false  ");

  for (const UnsignedCaption& member : kUnsignedMembers13To18) {
    AddUnsignedRow(rows, member.caption, info.*member.member, "  ");
  }

  for (size_t i = 0; i < ctap::kCertificationNames.size(); ++i) {
    // Only the certifications that hold a value get a row, e.g. "certifications: NAME = 2  ".
    if (!info.certifications[i]) continue;
    const std::string caption =
        "certifications: " + std::string(ctap::kCertificationNames[i]) + " = ";
    AddUnsignedRow(rows, caption, info.certifications[i], "  ");
  }

  AddUnsignedRow(rows, "remainingDiscoverableCredentials: ", info.remainingDiscoverableCredentials,
                 "  ");
  AddUnsignedRow(rows, "vendorPrototypeConfigCommands: ", info.vendorPrototypeConfigCommands, "  ");
  return rendered;
}

}  // namespace tolvane::report
