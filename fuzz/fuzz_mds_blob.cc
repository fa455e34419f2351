// The FIDO metadata BLOB's readers over any bytes: the compact JWS split and header (a BLOB comes
// from a file or a download before anything about it is known), and the payload's JSON into
// typed entries, read from its base64url text as `mds info` and every command read it.
// Invariants: bounds hold; every text that reaches a row is clean UTF-8; the payload reader
// agrees with a full JSON parser (nlohmann's) on what is JSON and on what the payload says; and
// reading the payload from its base64url text gives what reading the bytes gives.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "metadata/base64url.h"
#include "metadata/mds_blob.h"

using tolvane::fuzz::Check;

namespace {

bool IsLowerHex(const std::string& text, size_t digits) {
  if (text.size() != digits) return false;
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c)) ||
        std::isupper(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

void CheckText(const std::string& text, const char* what) {
  Check(tolvane::fuzz::IsValidUtf8(text), what);
  Check(!tolvane::fuzz::HasControlCharacter(text), what);
}

bool SameEntries(const tolvane::model::MetadataEntry& a, const tolvane::model::MetadataEntry& b) {
  const auto icon = [](const tolvane::model::MetadataEntry& e) {
    return e.icon ? std::pair(e.icon->keyEnd, e.icon->valueEnd) : std::pair(size_t{0}, size_t{0});
  };
  const auto reports = [](const tolvane::model::MetadataEntry& e) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : e.statusReports) out.emplace_back(r.status, r.effectiveDate);
    return out;
  };
  return a.aaguid == b.aaguid &&
         a.attestationCertificateKeyIdentifiers == b.attestationCertificateKeyIdentifiers &&
         a.description == b.description && a.authenticatorVersion == b.authenticatorVersion &&
         reports(a) == reports(b) &&
         a.attestationRootCertificates == b.attestationRootCertificates &&
         a.attestationTypes == b.attestationTypes && a.hasIcon == b.hasIcon && icon(a) == icon(b);
}

// What a full parse of `payload` says the reader must find; nullopt when it is no JSON at all.
struct Expected {
  bool shaped = false;  // an object with an unsigned "no" and an "entries" array
  uint64_t no = 0;
  size_t entries = 0;  // the objects in "entries"; anything else listed there is no entry
};
std::optional<Expected> FullParse(std::string_view payload) {
  using Json = nlohmann::json;
  if (tolvane::metadata::JsonDepth(payload) > tolvane::metadata::kMaxJsonDepth) return std::nullopt;
  // nlohmann's lexer takes a NUL byte for the end of its input, so it would accept a value
  // followed by a NUL and anything at all; the reader rightly refuses such text. No reference.
  if (payload.find('\0') != std::string_view::npos) return std::nullopt;
  const Json json = Json::parse(payload, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  Expected expected;
  if (json.is_object()) {
    // The last of repeated members counts, as in the reader.
    const auto no = json.find("no");
    const auto entries = json.find("entries");
    expected.shaped = no != json.end() && no->is_number_unsigned() && entries != json.end() &&
                      entries->is_array();
    if (expected.shaped) {
      expected.no = no->get<uint64_t>();
      for (const Json& element : *entries) expected.entries += element.is_object() ? 1 : 0;
    }
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace metadata = tolvane::metadata;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string why;
  if (const auto jws = metadata::ParseJws(text, &why)) {
    Check(!jws->x5c.empty() && jws->x5c.size() <= metadata::kMaxX5cCertificates, "x5c bounds");
    Check(text.find(jws->signingInput) != std::string_view::npos, "signing input not in the text");
    Check(jws->signingInput.find('.') != std::string_view::npos, "signing input has one dot");
  } else {
    Check(!why.empty(), "a refused JWS without a reason");
  }

  // The payload as the commands read it, from its base64url text; then the same bytes read
  // directly, which must give the same.
  why.clear();
  const std::span<const uint8_t> bytes(data, size);
  const auto blob =
      metadata::ParseEncodedPayload(metadata::Base64UrlEncode({data, data + size}), &why);
  std::string plainWhy;
  const auto plain = metadata::ParsePayload(bytes, &plainWhy);
  Check(blob.has_value() == plain.has_value(), "encoded and plain readings disagree");
  const std::optional<Expected> expected = FullParse(text);
  if (blob) {
    Check(expected.has_value() && expected->shaped, "a payload read from what is no such JSON");
    Check(blob->no == expected->no, "serial number differs from a full parse");
    Check(blob->entries.size() == expected->entries, "entry count differs from a full parse");
    Check(blob->entries.size() <= metadata::kMaxEntries, "entry bound");
    Check(blob->entries.size() == plain->entries.size() && blob->no == plain->no &&
              blob->nextUpdate == plain->nextUpdate,
          "encoded and plain readings differ");
    CheckText(blob->nextUpdate, "nextUpdate text");
    for (size_t i = 0; i < blob->entries.size(); ++i) {
      const auto& entry = blob->entries[i];
      Check(SameEntries(entry, plain->entries[i]), "encoded and plain entries differ");
      CheckText(entry.description, "description text");
      if (entry.aaguid) Check(IsLowerHex(*entry.aaguid, 32), "AAGUID not 32 hex digits");
      for (const auto& id : entry.attestationCertificateKeyIdentifiers) {
        Check(IsLowerHex(id, 40), "key identifier not 40 hex digits");
      }
      for (const auto& report : entry.statusReports) {
        CheckText(report.status, "status text");
        CheckText(report.effectiveDate, "effectiveDate text");
      }
      for (const auto& type : entry.attestationTypes) CheckText(type, "attestation type text");
      if (entry.icon) {
        Check(entry.hasIcon && entry.icon->keyEnd < entry.icon->valueEnd &&
                  entry.icon->valueEnd <= size && text[entry.icon->valueEnd - 1] == '"',
              "icon location outside its string");
      }
      if (const auto* latest = metadata::LatestStatusReport(entry)) {
        Check(latest >= entry.statusReports.data() &&
                  latest < entry.statusReports.data() + entry.statusReports.size(),
              "latest status report outside the entry");
      }
    }
  } else {
    Check(!why.empty(), "a refused payload without a reason");
    // JSON of the right shape is refused only for its bounds.
    if (expected && expected->shaped) {
      Check(why.find("more than") != std::string::npos, "a well-formed payload refused");
    }
  }

  // The input as base64url text itself: refused or read, never past its end.
  why.clear();
  if (!metadata::ParseEncodedPayload(text, &why)) Check(!why.empty(), "refused without a reason");

  // base64url: what decodes encodes back to the same text.
  if (const auto decoded = metadata::Base64UrlDecode(text)) {
    Check(metadata::Base64UrlEncode(*decoded) == text, "base64url round trip");
  }
  return 0;
}
