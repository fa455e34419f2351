#include "survey/authenticator_info_report.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "cbor/cbor_reader.h"
#include "transport/gateway.h"

namespace tolvane::survey {

namespace {

using cbor::CborView;

constexpr size_t kResponseCapacity = 5000;
constexpr uint8_t kAuthenticatorGetInfo = 0x04;
constexpr uint32_t kMaxAaguidBytes = 512;
constexpr size_t kOptionsRowLimit = 96;
constexpr char kContinuationIndent[] = "             ";  // 13 spaces

constexpr uint8_t kSimpleFalse = 20;
constexpr uint8_t kSimpleTrue = 21;

struct OptionName {
  const char* name;
  const char* whenTrue;
  const char* whenFalse;
};

constexpr std::array<OptionName, 18> kOptions = {{
    {"rk", "rk=true  ", "rk=false  "},
    {"up", "up=true  ", "up=false  "},
    {"uv", "uv=true  ", "uv=false  "},
    {"plat", "plat=true  ", "plat=false  "},
    {"uvAcfg", "uvAcfg=true  ", "uvAcfg=false  "},
    {"alwaysUv", "alwaysUv=true  ", "alwaysUv=false  "},
    {"credMgmt", "credMgmt=true  ", "credMgmt=false  "},
    {"authnrCfg", "authnrCfg=true  ", "authnrCfg=false  "},
    {"bioEnroll", "bioEnroll=true  ", "bioEnroll=false  "},
    {"clientPin", "clientPin=true  ", "clientPin=false  "},
    {"largeBlobs", "largeBlobs=true  ", "largeBlobs=false  "},
    {"uvBioEnroll", "uvBioEnroll=true  ", "uvBioEnroll=false  "},
    {"pinUvAuthToken", "pinUvAuthToken=true  ", "pinUvAuthToken=false  "},
    {"setMinPINLength", "setMinPINLength=true  ", "setMinPINLength=false  "},
    {"makeCredUvNotRqd", "makeCredUvNotRqd=true  ", "makeCredUvNotRqd=false  "},
    {"credentialMgmtPreview", "credentialMgmtPreview=true  ", "credentialMgmtPreview=false  "},
    {"userVerificationMgmtPreview", "userVerificationMgmtPreview=true  ",
     "userVerificationMgmtPreview=false  "},
    {"noMcGaPermissionsWithClientPin", "noMcGaPermissionsWithClientPin=true  ",
     "noMcGaPermissionsWithClientPin=false  "},
}};

struct KeyCaption {
  int32_t key;
  const char* caption;
};

constexpr std::array<KeyCaption, 6> kUnsignedMembers13To18 = {{
    {13, "minPINLength: "},
    {14, "firmwareVersion: "},
    {15, "maxCredBlobLength: "},
    {16, "maxRPIDsForSetMinPINLength: "},
    {17, "preferredPlatformUvAttempts: "},
    {18, "uvModality: "},
}};

struct CertificationName {
  const char* name;
  const char* caption;
};

constexpr std::array<CertificationName, 6> kCertifications = {{
    {"FIDO", "certifications: FIDO = "},
    {"FIPS-CMVP-2", "certifications: FIPS-CMVP-2 = "},
    {"FIPS-CMVP-3", "certifications: FIPS-CMVP-3 = "},
    {"FIPS-CMVP-2-PHY", "certifications: FIPS-CMVP-2-PHY = "},
    {"FIPS-CMVP-3-PHY", "certifications: FIPS-CMVP-3-PHY = "},
    {"CC-EAL", "certifications: CC-EAL = "},
}};

// "%d" reads the argument as a signed 32-bit number.
std::string Decimal(uint32_t value) {
  return base::Format("%d", static_cast<int32_t>(value));
}

bool IsBreak(CborView view) {
  const cbor::CborHeader header = cbor::DecodeHeader(view);
  return header.headerLength != 0 && header.majorType == 7 && header.additionalInfo == 31;
}

// Visits the elements of an array in order, stepping from one element to the next by its
// encoded size, so a long array costs one pass rather than a walk from its head per element.
// An indefinite array gives IndefiniteCount: the walk ends at the break code, at an element that
// does not fit the bytes, or at the end of the view; it never runs past what the bytes hold.
template <typename Visit>
void ForEachElement(CborView array, Visit&& visit) {
  const uint32_t count = cbor::GetCount(array);
  CborView element = count > 0 ? cbor::ElementAt(array, 0) : CborView();
  for (uint32_t i = 0; i < count && !element.empty() && !IsBreak(element); ++i) {
    visit(element);
    const uint32_t size = cbor::ItemSize(element);
    if (size == 0 || size >= element.length) break;
    element = CborView(element.start + size, element.length - size);
  }
}

// The text of an item as the key sent it, invalid UTF-8 replaced; false when not a text.
bool GetKeyText(CborView view, std::string* text) {
  std::string raw;
  if (!cbor::GetTextString(view, &raw)) return false;
  *text = base::SanitizeUtf8(raw);
  return true;
}

class RowWriter {
 public:
  explicit RowWriter(model::ReportList& list) : list_(list) {}
  void Add(const std::string& caption, const std::string& value) {
    const int row = list_.AppendRow(caption);
    list_.SetCellText(row, 1, value);
  }
  void Add(const std::string& value) { Add(" ", value); }

 private:
  model::ReportList& list_;
};

// Each text element followed by two spaces; a non-text element gives only the spaces.
std::string JoinTexts(CborView array) {
  std::string joined;
  ForEachElement(array, [&](CborView element) {
    std::string text;
    if (GetKeyText(element, &text)) joined += text;
    joined += "  ";
  });
  return joined;
}

void ReportAaguid(model::WindowState& state, RowWriter& rows, CborView member,
                  std::span<const uint8_t> payload) {
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (!cbor::GetByteString(member, &bytes, &length)) return;
  // Only bytes that lie inside the payload are shown.
  const auto first = reinterpret_cast<uintptr_t>(payload.data());
  const auto at = reinterpret_cast<uintptr_t>(bytes);
  if (at < first || at - first > payload.size() || length > payload.size() - (at - first)) return;
  std::string digits;
  if (length <= kMaxAaguidBytes) digits = base::HexUpper({bytes, length});
  state.HardwareAaguid = digits;
  for (char& c : digits) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!digits.empty()) rows.Add("aaguid: " + digits);
}

void ReportOptions(model::WindowState& state, RowWriter& rows, CborView options) {
  std::string collected;
  for (const OptionName& option : kOptions) {
    const uint8_t value = cbor::GetSimpleValue(cbor::FindByTextKey(options, option.name));
    if (value == kSimpleTrue) {
      collected += option.whenTrue;
    } else if (value == kSimpleFalse) {
      collected += option.whenFalse;
    }
    if (std::string_view(option.name) == "clientPin") {
      if (value == kSimpleTrue) state.ClientPinSet = true;
      if (value == kSimpleFalse) state.ClientPinSet = false;
    }
  }
  if (collected.empty()) return;
  for (const std::string& row : SplitOptionsText("options: " + collected)) rows.Add(row);
}

std::string JoinAlgorithms(CborView algorithms) {
  std::string joined;
  ForEachElement(algorithms, [&](CborView element) {
    const cbor::CborHeader alg = cbor::DecodeHeader(cbor::FindByTextKey(element, "alg"));
    if (alg.headerLength != 0 && alg.majorType == 1) {
      // -1 - argument, taken as a signed 32-bit number.
      joined += "alg=" + Decimal(~alg.argument) + "  ";
    }
    joined += "type=";
    std::string type;
    if (GetKeyText(cbor::FindByTextKey(element, "type"), &type)) joined += type;
  });
  return joined;
}

void AddUnsignedRow(RowWriter& rows, CborView response, int32_t key, const char* caption,
                    const char* suffix) {
  uint32_t value = 0;
  if (cbor::GetUnsigned(cbor::FindByIntKey(response, key), &value)) {
    rows.Add(caption + Decimal(value) + suffix);
  }
}

}  // namespace

std::vector<std::string> SplitOptionsText(const std::string& text) {
  std::vector<std::string> pieces;
  size_t begin = 0;
  while (true) {
    const size_t space = text.find(' ', begin);
    if (space == std::string::npos) {
      pieces.push_back(text.substr(begin));
      break;
    }
    pieces.push_back(text.substr(begin, space - begin));
    begin = space + 1;
  }

  std::vector<std::string> rows;
  std::string row;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (row.size() + pieces[i].size() < kOptionsRowLimit) {
      if (i != 0) row += ' ';
      row += pieces[i];
    } else {
      rows.push_back(row);
      row = std::string(kContinuationIndent) + ' ' + pieces[i];
    }
  }
  // The last piece joins without the length test.
  if (pieces.size() > 1) row += ' ';
  row += pieces.back();
  rows.push_back(row);
  return rows;
}

void ReportAuthenticatorInfoPayload(model::WindowState& state, std::span<const uint8_t> payload) {
  const CborView response(payload);
  RowWriter rows(state.hardwareList);

  // 1: versions, always a row.
  rows.Add("authenticatorGetInfo", "versions: " + JoinTexts(cbor::FindByIntKey(response, 1)));

  // 2: extensions.
  const std::string extensions = JoinTexts(cbor::FindByIntKey(response, 2));
  if (!extensions.empty()) rows.Add("extensions: " + extensions);

  // 3: aaguid.
  ReportAaguid(state, rows, cbor::FindByIntKey(response, 3), payload);

  // 4: options.
  ReportOptions(state, rows, cbor::FindByIntKey(response, 4));

  // 5: maxMsgSize, the only number without trailing spaces.
  AddUnsignedRow(rows, response, 5, "maxMsgSize: ", "");

  // 6: pinUvAuthProtocols.
  std::string protocols;
  ForEachElement(cbor::FindByIntKey(response, 6), [&](CborView element) {
    uint32_t value = 0;
    if (cbor::GetUnsigned(element, &value)) protocols += Decimal(value) + "  ";
  });
  if (!protocols.empty()) rows.Add("pinUvAuthProtocols: " + protocols);

  // 7, 8.
  AddUnsignedRow(rows, response, 7, "maxCredentialCountInList: ", "  ");
  AddUnsignedRow(rows, response, 8, "maxCredentialIdLength: ", "  ");

  // 9: transports.
  const std::string transports = JoinTexts(cbor::FindByIntKey(response, 9));
  if (!transports.empty()) rows.Add("transports: " + transports);

  // 10: algorithms.
  const std::string algorithms = JoinAlgorithms(cbor::FindByIntKey(response, 10));
  if (!algorithms.empty()) rows.Add("algorithms: " + algorithms);

  // 11.
  AddUnsignedRow(rows, response, 11, "maxSerializedLargeBlobArray: ", "  ");

  // 12: forcePINChange.
  const uint8_t forcePinChange = cbor::GetSimpleValue(cbor::FindByIntKey(response, 12));
  if (forcePinChange == kSimpleTrue) rows.Add("forcePINChange: true  ");
  if (forcePinChange == kSimpleFalse) rows.Add("forcePINChange: false  ");

  // 13 to 18.
  for (const KeyCaption& member : kUnsignedMembers13To18) {
    AddUnsignedRow(rows, response, member.key, member.caption, "  ");
  }

  // 19: certifications.
  const CborView certifications = cbor::FindByIntKey(response, 19);
  for (const CertificationName& certification : kCertifications) {
    uint32_t level = 0;
    if (cbor::GetUnsigned(cbor::FindByTextKey(certifications, certification.name), &level)) {
      rows.Add(certification.caption + Decimal(level) + "  ");
    }
  }

  // 20, 21 (21 is read as a single number; an array there gives no row).
  AddUnsignedRow(rows, response, 20, "remainingDiscoverableCredentials: ", "  ");
  AddUnsignedRow(rows, response, 21, "vendorPrototypeConfigCommands: ", "  ");
}

bool ReportAuthenticatorInfo(transport::HidDeviceList& session, model::WindowState& state) {
  std::vector<uint8_t> response(kResponseCapacity, 0);
  size_t length = response.size();
  const std::array<uint8_t, 1> request = {kAuthenticatorGetInfo};
  if (transport::SendCborCommand(session, request, response.data(), &length) != 0) return false;
  ReportAuthenticatorInfoPayload(
      state, std::span<const uint8_t>(response.data(), std::min(length, response.size())));
  return true;
}

}  // namespace tolvane::survey
