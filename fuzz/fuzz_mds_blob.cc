// The FIDO metadata BLOB's readers over any bytes: the compact JWS split and header (a BLOB comes
// from a file or a download before anything about it is known), and the payload's JSON into
// typed entries. Invariants: bounds hold, and every text that reaches a row is clean UTF-8.

#include <cctype>
#include <cstddef>
#include <cstdint>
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

  why.clear();
  if (const auto blob = metadata::ParsePayload(std::span<const uint8_t>(data, size), &why)) {
    Check(blob->entries.size() <= metadata::kMaxEntries, "entry bound");
    CheckText(blob->nextUpdate, "nextUpdate text");
    for (const auto& entry : blob->entries) {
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
      if (const auto* latest = metadata::LatestStatusReport(entry)) {
        Check(latest >= entry.statusReports.data() &&
                  latest < entry.statusReports.data() + entry.statusReports.size(),
              "latest status report outside the entry");
      }
    }
  } else {
    Check(!why.empty(), "a refused payload without a reason");
  }

  // base64url: what decodes encodes back to the same text.
  if (const auto decoded = metadata::Base64UrlDecode(text)) {
    Check(metadata::Base64UrlEncode(*decoded) == text, "base64url round trip");
  }
  return 0;
}
