/*
 * Reads the signed metadata BLOB without decoding its payload up front. ParseJws splits the
 * compact JWS, bounds and decodes its header, and checks the algorithm and the x5c chain. It keeps
 * views into the caller's text along with payloadStart. ReadIcon later uses that offset and an
 * entry's icon offsets to decode only the base64url groups that hold one icon, so that text must
 * stay alive and unchanged. The Find functions match entries by lowercase hex text.
 */
#include "metadata/mds_blob.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "metadata/base64url.h"

namespace tolvane::metadata {

namespace {

using Json = nlohmann::json;

// Icons are small pictures beside a row; a bigger one is not shown.
constexpr size_t kMaxIconBytes = 64 * 1024;
constexpr std::string_view kPngDataUrl = "data:image/png;base64,";
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The PNG of an entry's "icon" (RFC 2397 data: URL), or empty when it is anything else.
std::vector<uint8_t> IconPng(std::string_view url) {
  if (!url.starts_with(kPngDataUrl)) return {};
  const std::string_view text = url.substr(kPngDataUrl.size());
  // Oversized text is refused before decoding. Four characters decode to at most three bytes, so
  // (65536 / 3 + 1) * 4 = 87384 characters is the most a kMaxIconBytes picture needs.
  if (text.size() > (kMaxIconBytes / 3 + 1) * 4) return {};
  auto png = Base64StandardDecode(text);
  // The size test runs first so std::equal never reads past a decoded result that is shorter than
  // the signature.
  if (!png || png->size() < sizeof(kPngSignature) ||
      !std::equal(std::begin(kPngSignature), std::end(kPngSignature), png->begin())) {
    return {};
  }
  return std::move(*png);
}

// Entries match only when their stored text is in this same lowercase form. The unsigned char cast
// keeps std::tolower defined for any byte.
std::string LowerHex(std::span<const uint8_t> bytes) {
  std::string hex = base::HexUpper(bytes);
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

const Json* Member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

std::string TextOf(const Json* value) {
  if (value == nullptr || !value->is_string()) return {};
  return base::SanitizeUntrustedText(value->get_ref<const std::string&>());
}

}  // namespace

// Tracks whether the scan is inside a string and whether a backslash came just before, so brackets
// in strings and escaped quotes do not count. Example: {"a":[1,"]"]} rises to 1 at the brace and 2
// at the bracket, skips the quoted ], and returns 2. A closer at depth 0 is ignored.
size_t JsonDepth(std::string_view json) {
  size_t depth = 0;
  size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : json) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::optional<Jws> ParseJws(std::string_view text, std::string* why) {
  // The end is trimmed first, then the front while counting it in `leading`, so offsets in the
  // trimmed text map back to the caller's string.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  size_t leading = 0;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
    ++leading;
  }
  if (text.size() > kMaxBlobSize) {
    *why = "the file is larger than " + std::to_string(kMaxBlobSize / (1024 * 1024)) + " MiB";
    return std::nullopt;
  }
  const size_t firstDot = text.find('.');
  const size_t secondDot =
      firstDot == std::string_view::npos ? firstDot : text.find('.', firstDot + 1);
  // Exactly two dots are accepted: "h.p.s" gives 1 and 3 with no dot after. "h.p" lacks a second
  // dot and "h.p.s.x" has a third, so both are refused.
  if (secondDot == std::string_view::npos || text.find('.', secondDot + 1) != text.npos) {
    *why = "it is no JWS: a JWS has three parts separated by dots";
    return std::nullopt;
  }
  if (firstDot > kMaxHeaderSize) {
    *why = "its JWS header is larger than " + std::to_string(kMaxHeaderSize / 1024) + " KiB";
    return std::nullopt;
  }
  auto header = Base64UrlDecode(text.substr(0, firstDot));
  if (!header) {
    *why = "its JWS header is not base64url";
    return std::nullopt;
  }
  const std::string_view headerText(reinterpret_cast<const char*>(header->data()), header->size());
  // Depth is checked before Json::parse, whose recursion would otherwise follow any nesting.
  if (JsonDepth(headerText) > kMaxJsonDepth) {
    *why = "its JWS header is nested too deeply";
    return std::nullopt;
  }
  const Json json = Json::parse(headerText, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    *why = "its JWS header is no JSON object";
    return std::nullopt;
  }
  Jws jws;
  const std::string alg = TextOf(Member(json, "alg"));
  if (alg == "RS256") {
    jws.algorithm = crypto::JwsAlgorithm::kRs256;
  } else if (alg == "ES256") {
    jws.algorithm = crypto::JwsAlgorithm::kEs256;
  } else {
    *why = "its signature algorithm '" + alg + "' is neither RS256 nor ES256";
    return std::nullopt;
  }
  const Json* x5c = Member(json, "x5c");
  if (x5c == nullptr || !x5c->is_array() || x5c->empty() || x5c->size() > kMaxX5cCertificates) {
    *why = "its JWS header carries no x5c certificate chain of 1 to " +
           std::to_string(kMaxX5cCertificates) + " certificates";
    return std::nullopt;
  }
  for (const Json& element : *x5c) {
    std::optional<std::vector<uint8_t>> der;
    // A non-string element leaves `der` empty and is reported like bad Base64.
    if (element.is_string()) der = Base64StandardDecode(element.get_ref<const std::string&>());
    if (!der || der->empty()) {
      *why = "a certificate of its x5c chain is not Base64";
      return std::nullopt;
    }
    jws.x5c.push_back(std::move(*der));
  }
  jws.signingInput = text.substr(0, secondDot);
  jws.payload = text.substr(firstDot + 1, secondDot - firstDot - 1);
  // Example: "  H.P.S" has leading 2 and firstDot 1, so payloadStart is 4, the position of P in
  // the untrimmed string.
  jws.payloadStart = leading + firstDot + 1;
  // A signature that does not decode is one that does not verify; what the BLOB claims can
  // still be read and shown.
  if (auto signature = Base64UrlDecode(text.substr(secondDot + 1))) {
    jws.signature = std::move(*signature);
  } else {
    jws.signatureReadable = false;
  }
  return jws;
}

std::vector<uint8_t> ReadIcon(const model::MetadataBlob& blob, const model::MetadataEntry& entry) {
  if (!entry.icon || !blob.text || entry.icon->valueEnd <= entry.icon->keyEnd) return {};
  const size_t from = entry.icon->keyEnd;
  const size_t to = entry.icon->valueEnd;
  // The key's end, ": ", the quotes and the data: URL of an icon at most kMaxIconBytes.
  if (to - from > (kMaxIconBytes / 3 + 1) * 4 + kPngDataUrl.size() + 64) return {};
  // Payload bytes [from, to) lie in the base64url groups of four characters that hold them.
  const size_t firstGroup = from / 3;
  // Three payload bytes are four characters, so byte b sits in group b / 3. Example: from 10 and
  // to 20 give firstGroup 3 and groups 22 / 3 - 3 = 4. The 16 characters from payloadStart + 12
  // decode bytes 9 to 20, and the slice starts one byte in.
  const size_t groups = (to + 2) / 3 - firstGroup;
  const size_t start = blob.payloadStart + firstGroup * 4;
  const size_t payloadEnd = blob.payloadStart + blob.payloadSize;
  if (start >= payloadEnd || payloadEnd > blob.text->size()) return {};
  const std::string_view encoded =
      std::string_view(*blob.text).substr(start, std::min(groups * 4, payloadEnd - start));
  const auto bytes = Base64UrlDecode(encoded);
  if (!bytes || bytes->size() < to - firstGroup * 3) return {};
  const std::string_view slice(
      reinterpret_cast<const char*>(bytes->data()) + (from - firstGroup * 3), to - from);
  // The slice holds the separator and the string token; the token alone is parsed.
  const size_t quote = slice.find('"');
  if (quote == std::string_view::npos) return {};
  // Parsing the token as a JSON string undoes any escapes in the URL.
  const Json value = Json::parse(slice.substr(quote), nullptr, false);
  if (value.is_discarded() || !value.is_string()) return {};
  return IconPng(value.get_ref<const std::string&>());
}

std::optional<size_t> FindByAaguid(const model::MetadataBlob& blob,
                                   std::span<const uint8_t> aaguid) {
  if (aaguid.size() != 16) return std::nullopt;
  const std::string hex = LowerHex(aaguid);
  // A linear scan: the first matching entry wins over any later duplicate.
  for (size_t i = 0; i < blob.entries.size(); ++i) {
    if (blob.entries[i].aaguid == hex) return i;
  }
  return std::nullopt;
}

std::optional<size_t> FindByKeyIdentifier(const model::MetadataBlob& blob,
                                          std::span<const uint8_t> keyIdentifier) {
  const std::string hex = LowerHex(keyIdentifier);
  for (size_t i = 0; i < blob.entries.size(); ++i) {
    for (const std::string& id : blob.entries[i].attestationCertificateKeyIdentifiers) {
      if (id == hex) return i;
    }
  }
  return std::nullopt;
}

const model::StatusReport* LatestStatusReport(const model::MetadataEntry& entry) {
  const model::StatusReport* latest = nullptr;
  for (const auto& report : entry.statusReports) {
    // With >=, a later report with an equal effectiveDate wins. An empty list leaves null.
    if (latest == nullptr || report.effectiveDate >= latest->effectiveDate) latest = &report;
  }
  return latest;
}

}  // namespace tolvane::metadata
