#include "metadata/mds_blob.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "metadata/base64url.h"

namespace tolvane::metadata {

namespace {

using Json = nlohmann::json;

// Descriptions are one line in a row; anything longer is cut.
constexpr size_t kMaxDescription = 512;

// Icons are small pictures beside a row; a bigger one is not shown.
constexpr size_t kMaxIconBytes = 64 * 1024;
constexpr std::string_view kPngDataUrl = "data:image/png;base64,";
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The PNG of an entry's "icon" (RFC 2397 data: URL), or empty when it is anything else.
std::vector<uint8_t> IconPng(std::string_view url) {
  if (!url.starts_with(kPngDataUrl)) return {};
  const std::string_view text = url.substr(kPngDataUrl.size());
  if (text.size() > (kMaxIconBytes / 3 + 1) * 4) return {};
  auto png = Base64StandardDecode(text);
  if (!png || png->size() < sizeof(kPngSignature) ||
      !std::equal(std::begin(kPngSignature), std::end(kPngSignature), png->begin())) {
    return {};
  }
  return std::move(*png);
}

std::string LowerHex(std::span<const uint8_t> bytes) {
  std::string hex = base::HexUpper(bytes);
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

// An AAGUID "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (dashes optional) as 32 lower-case digits.
std::optional<std::string> NormalisedHex(const std::string& text, size_t digits) {
  std::string hex;
  for (char c : text) {
    if (c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (hex.size() != digits) return std::nullopt;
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

std::vector<std::string> TextsOf(const Json* value) {
  std::vector<std::string> texts;
  if (value == nullptr || !value->is_array()) return texts;
  for (const Json& element : *value) {
    if (element.is_string()) texts.push_back(TextOf(&element));
  }
  return texts;
}

model::MetadataEntry EntryOf(const Json& json) {
  model::MetadataEntry entry;
  if (const Json* aaguid = Member(json, "aaguid"); aaguid != nullptr && aaguid->is_string()) {
    entry.aaguid = NormalisedHex(aaguid->get_ref<const std::string&>(), 32);
  }
  if (const Json* ids = Member(json, "attestationCertificateKeyIdentifiers");
      ids != nullptr && ids->is_array()) {
    for (const Json& id : *ids) {
      if (!id.is_string()) continue;
      if (auto hex = NormalisedHex(id.get_ref<const std::string&>(), 40)) {
        entry.attestationCertificateKeyIdentifiers.push_back(std::move(*hex));
      }
    }
  }
  if (const Json* reports = Member(json, "statusReports");
      reports != nullptr && reports->is_array()) {
    for (const Json& report : *reports) {
      if (!report.is_object()) continue;
      entry.statusReports.push_back(
          {TextOf(Member(report, "status")), TextOf(Member(report, "effectiveDate"))});
    }
  }
  const Json* statement = Member(json, "metadataStatement");
  if (statement == nullptr || !statement->is_object()) return entry;
  entry.description = TextOf(Member(*statement, "description"));
  if (entry.description.size() > kMaxDescription) {
    size_t cut = kMaxDescription;
    while (cut > 0 && (static_cast<unsigned char>(entry.description[cut]) & 0xC0) == 0x80) --cut;
    entry.description.resize(cut);
  }
  if (const Json* version = Member(*statement, "authenticatorVersion");
      version != nullptr && version->is_number_unsigned() &&
      version->get<uint64_t>() <= UINT32_MAX) {
    entry.authenticatorVersion = static_cast<uint32_t>(version->get<uint64_t>());
  }
  entry.attestationTypes = TextsOf(Member(*statement, "attestationTypes"));
  if (const Json* roots = Member(*statement, "attestationRootCertificates");
      roots != nullptr && roots->is_array()) {
    for (const Json& root : *roots) {
      if (!root.is_string()) continue;
      // A root that is no Base64 is left out: it could anchor nothing.
      if (auto der = Base64StandardDecode(root.get_ref<const std::string&>())) {
        entry.attestationRootCertificates.push_back(std::move(*der));
      }
    }
  }
  const Json* icon = Member(*statement, "icon");
  entry.hasIcon =
      icon != nullptr && icon->is_string() && !icon->get_ref<const std::string&>().empty();
  if (entry.hasIcon) entry.iconPng = IconPng(icon->get_ref<const std::string&>());
  return entry;
}

}  // namespace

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
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  if (text.size() > kMaxBlobSize) {
    *why = "the file is larger than " + std::to_string(kMaxBlobSize / (1024 * 1024)) + " MiB";
    return std::nullopt;
  }
  const size_t firstDot = text.find('.');
  const size_t secondDot =
      firstDot == std::string_view::npos ? firstDot : text.find('.', firstDot + 1);
  if (secondDot == std::string_view::npos || text.find('.', secondDot + 1) != text.npos) {
    *why = "it is no JWS: a JWS has three parts separated by dots";
    return std::nullopt;
  }
  if (firstDot > kMaxHeaderSize) {
    *why = "its JWS header is larger than " + std::to_string(kMaxHeaderSize / 1024) + " KiB";
    return std::nullopt;
  }
  auto header = Base64UrlDecode(text.substr(0, firstDot));
  auto payload = Base64UrlDecode(text.substr(firstDot + 1, secondDot - firstDot - 1));
  auto signature = Base64UrlDecode(text.substr(secondDot + 1));
  if (!header || !payload || !signature) {
    *why = "a part of the JWS is not base64url";
    return std::nullopt;
  }
  const std::string_view headerText(reinterpret_cast<const char*>(header->data()), header->size());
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
    if (element.is_string()) der = Base64StandardDecode(element.get_ref<const std::string&>());
    if (!der || der->empty()) {
      *why = "a certificate of its x5c chain is not Base64";
      return std::nullopt;
    }
    jws.x5c.push_back(std::move(*der));
  }
  jws.signingInput = text.substr(0, secondDot);
  jws.payload = std::move(*payload);
  jws.signature = std::move(*signature);
  return jws;
}

std::optional<model::MetadataBlob> ParsePayload(std::span<const uint8_t> payload,
                                                std::string* why) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  if (JsonDepth(text) > kMaxJsonDepth) {
    *why = "its payload is nested too deeply";
    return std::nullopt;
  }
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    *why = "its payload is no JSON object";
    return std::nullopt;
  }
  model::MetadataBlob blob;
  const Json* no = Member(json, "no");
  const Json* entries = Member(json, "entries");
  if (no == nullptr || !no->is_number_unsigned()) {
    *why = "its payload has no serial number 'no'";
    return std::nullopt;
  }
  if (entries == nullptr || !entries->is_array()) {
    *why = "its payload has no 'entries' list";
    return std::nullopt;
  }
  if (entries->size() > kMaxEntries) {
    *why = "its payload lists more than " + std::to_string(kMaxEntries) + " entries";
    return std::nullopt;
  }
  blob.no = no->get<uint64_t>();
  blob.nextUpdate = TextOf(Member(json, "nextUpdate"));
  blob.entries.reserve(entries->size());
  for (const Json& entry : *entries) {
    if (entry.is_object()) blob.entries.push_back(EntryOf(entry));
  }
  return blob;
}

std::optional<size_t> FindByAaguid(const model::MetadataBlob& blob,
                                   std::span<const uint8_t> aaguid) {
  if (aaguid.size() != 16) return std::nullopt;
  const std::string hex = LowerHex(aaguid);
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
    if (latest == nullptr || report.effectiveDate >= latest->effectiveDate) latest = &report;
  }
  return latest;
}

}  // namespace tolvane::metadata
