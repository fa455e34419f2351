/*
 * Turns the CBOR map of an authenticatorGetInfo answer into an AuthenticatorInfo without ever
 * failing. ParseAuthenticatorInfo gathers integer keys 1 to 21 in one walk and then hands each
 * member to a small reader. Texts are sanitised, plain numbers become optionals, and options and
 * certifications are looked up by name in their own maps. Algorithms are read one element at a
 * time. A member that is missing or of another type leaves its field empty, and the table
 * kUnsignedMembers drives the twelve plain number fields through pointers to members.
 */
#include "ctap/authenticator_info.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "base/text.h"
#include "cbor/cbor_reader.h"

namespace tolvane::ctap {

namespace {

using cbor::CborView;

// The simple values false and true, compared against what GetSimpleValue returns.
constexpr uint8_t kSimpleFalse = 20;
constexpr uint8_t kSimpleTrue = 21;

struct UnsignedMember {
  int32_t key;
  std::optional<uint32_t> AuthenticatorInfo::*member;
};

// Each row pairs a getInfo key with the field it fills, so a further plain number field needs only
// a row here and a matching count in the array's type.
constexpr std::array<UnsignedMember, 12> kUnsignedMembers = {{
    {5, &AuthenticatorInfo::maxMsgSize},
    {7, &AuthenticatorInfo::maxCredentialCountInList},
    {8, &AuthenticatorInfo::maxCredentialIdLength},
    {11, &AuthenticatorInfo::maxSerializedLargeBlobArray},
    {13, &AuthenticatorInfo::minPinLength},
    {14, &AuthenticatorInfo::firmwareVersion},
    {15, &AuthenticatorInfo::maxCredBlobLength},
    {16, &AuthenticatorInfo::maxRpIdsForSetMinPinLength},
    {17, &AuthenticatorInfo::preferredPlatformUvAttempts},
    {18, &AuthenticatorInfo::uvModality},
    {20, &AuthenticatorInfo::remainingDiscoverableCredentials},
    {21, &AuthenticatorInfo::vendorPrototypeConfigCommands},
}};

// Visits the elements of an array in order, in one walk of it, so a long array costs one pass
// rather than a walk from its head per element.
template <typename Visit>
void ForEachElement(CborView array, Visit&& visit) {
  using Visitor = std::remove_reference_t<Visit>;
  // The callback takes a void* context; the lambda captures nothing, so it converts to a plain
  // function that casts the context back to the caller's visitor.
  cbor::ForEachElement(
      array, [](void* context, CborView element) { (*static_cast<Visitor*>(context))(element); },
      &visit);
}

// Room for the elements an array announces, bounded by its bytes: one byte each at least.
size_t ElementCapacity(CborView array) {
  const cbor::CborHeader head = cbor::DecodeHeader(array);
  // Only a definite-length array (major type 4, additional information not 31) announces a count;
  // anything else reserves nothing.
  if (head.majorType != 4 || head.headerLength == 0 || head.additionalInfo == 31) return 0;
  // A head claiming 4294967295 elements in a 10-byte view reserves at most 10, since each element
  // takes at least one byte.
  return std::min<size_t>(head.argument, array.length);
}

// The text of an item as the key sent it, invalid UTF-8 replaced and control characters escaped;
// nullopt when not a text.
std::optional<std::string> ReadText(CborView view) {
  std::string raw;
  if (!cbor::GetTextString(view, &raw)) return std::nullopt;
  return base::SanitizeUntrustedText(raw);
}

std::optional<uint32_t> ReadUnsigned(CborView view) {
  uint32_t value = 0;
  if (!cbor::GetUnsigned(view, &value)) return std::nullopt;
  return value;
}

OptionValue ReadOption(CborView view) {
  const uint8_t value = cbor::GetSimpleValue(view);
  if (value == kSimpleTrue) return OptionValue::kTrue;
  if (value == kSimpleFalse) return OptionValue::kFalse;
  return OptionValue::kAbsent;
}

AuthenticatorInfo::TextList ReadTexts(CborView array) {
  AuthenticatorInfo::TextList texts;
  texts.reserve(ElementCapacity(array));
  // Every element yields an entry, so ["FIDO_2_0", 5] gives two entries, the second nullopt.
  ForEachElement(array, [&](CborView element) { texts.push_back(ReadText(element)); });
  return texts;
}

// Only bytes that lie inside the payload are taken.
std::optional<std::vector<uint8_t>> ReadAaguid(CborView member, std::span<const uint8_t> payload) {
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (!cbor::GetByteString(member, &bytes, &length)) return std::nullopt;
  const auto first = reinterpret_cast<uintptr_t>(payload.data());
  const auto at = reinterpret_cast<uintptr_t>(bytes);
  // The order of the tests keeps unsigned arithmetic from wrapping: a start before the payload or
  // past its end is refused first, then length is compared with the bytes left. With 100 bytes, a
  // string at offset 90 of length 16 is refused because 16 > 10.
  if (at < first || at - first > payload.size() || length > payload.size() - (at - first)) {
    return std::nullopt;
  }
  return std::vector<uint8_t>(bytes, bytes + length);
}

std::vector<uint32_t> ReadUnsignedElements(CborView array) {
  std::vector<uint32_t> values;
  ForEachElement(array, [&](CborView element) {
    // Unlike the text lists, elements that are not unsigned are dropped, so [1, "x", 2] gives {1,
    // 2}.
    if (const std::optional<uint32_t> value = ReadUnsigned(element)) values.push_back(*value);
  });
  return values;
}

std::vector<Algorithm> ReadAlgorithms(CborView array) {
  std::vector<Algorithm> algorithms;
  algorithms.reserve(ElementCapacity(array));
  ForEachElement(array, [&](CborView element) {
    static constexpr std::array<std::string_view, 2> kKeys = {"alg", "type"};
    std::array<CborView, 2> found;
    cbor::FindTextKeys(element, kKeys, found);
    Algorithm algorithm;
    const cbor::CborHeader alg = cbor::DecodeHeader(found[0]);
    // Only a negative integer is kept, as its argument n standing for -1 - n, so -7 arrives as 6.
    if (alg.headerLength != 0 && alg.majorType == 1) algorithm.algArgument = alg.argument;
    algorithm.type = ReadText(found[1]);
    algorithms.push_back(std::move(algorithm));
  });
  return algorithms;
}

}  // namespace

std::optional<int64_t> Algorithm::Identifier() const {
  if (!algArgument) return std::nullopt;
  // int64_t holds -1 - n exactly for any uint32_t n: 6 gives -7, and 4294967295 gives -4294967296.
  return -1 - int64_t{*algArgument};
}

OptionValue AuthenticatorInfo::Option(std::string_view name) const {
  for (size_t i = 0; i < kOptionNames.size(); ++i) {
    // options is indexed like kOptionNames, so the matching position is also the value's.
    if (kOptionNames[i] == name) return options[i];
  }
  return OptionValue::kAbsent;
}

bool AuthenticatorInfo::ClientPinSet() const {
  return Option("clientPin") == OptionValue::kTrue;
}

std::string AuthenticatorInfo::AaguidHex() const {
  if (!aaguid || aaguid->size() > kMaxAaguidBytes) return {};
  return base::HexUpper(*aaguid);
}

AuthenticatorInfo ParseAuthenticatorInfo(std::span<const uint8_t> payload) {
  // Members 1 to 21 in one walk of the answer: a lookup per member would walk a large answer
  // twenty times.
  std::array<CborView, 21> members;
  // The lambda below reads key k from slot k - 1, matching the first key 1 passed here.
  cbor::FindIntKeys(CborView(payload), 1, members);
  const auto member = [&members](int key) { return members[static_cast<size_t>(key - 1)]; };

  AuthenticatorInfo info;
  info.versions = ReadTexts(member(1));
  info.extensions = ReadTexts(member(2));
  // The payload goes along so the bytes are copied only when they lie within it.
  info.aaguid = ReadAaguid(member(3), payload);

  std::array<CborView, kOptionNames.size()> options;
  cbor::FindTextKeys(member(4), kOptionNames, options);
  for (size_t i = 0; i < kOptionNames.size(); ++i) info.options[i] = ReadOption(options[i]);

  info.pinUvAuthProtocols = ReadUnsignedElements(member(6));
  info.transports = ReadTexts(member(9));
  info.algorithms = ReadAlgorithms(member(10));
  // Member 12 is a bare boolean, so it is read the same way as an option.
  info.forcePinChange = ReadOption(member(12));

  std::array<CborView, kCertificationNames.size()> certifications;
  cbor::FindTextKeys(member(19), kCertificationNames, certifications);
  for (size_t i = 0; i < kCertificationNames.size(); ++i) {
    info.certifications[i] = ReadUnsigned(certifications[i]);
  }

  for (const UnsignedMember& unsignedMember : kUnsignedMembers) {
    // For the row {13, &minPinLength}, info.minPinLength gets member 13 when GetUnsigned reads it,
    // and nullopt otherwise.
    info.*unsignedMember.member = ReadUnsigned(member(unsignedMember.key));
  }
  return info;
}

}  // namespace tolvane::ctap
