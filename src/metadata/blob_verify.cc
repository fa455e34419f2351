#include "metadata/blob_verify.h"

#include "base/text.h"
#include "crypto/signature_verify.h"
#include "crypto/x509_chain.h"
#include "metadata/mds_blob.h"

namespace tolvane::metadata {

std::string DateText(const crypto::CertificateTime& time) {
  return base::Format("%04d-%02d-%02d", time.year, time.month, time.day);
}

std::optional<model::MetadataBlob> VerifyBlob(std::string_view text,
                                              const std::vector<std::vector<uint8_t>>& roots,
                                              const crypto::CertificateTime& now,
                                              std::string* why) {
  std::optional<Jws> jws = ParseJws(text, why);
  if (!jws) return std::nullopt;
  const crypto::ChainVerdict chain = crypto::VerifyChain(jws->x5c, roots, now);
  if (!chain.trusted) {
    *why = "its signing certificate does not chain to the metadata root: " + chain.reason;
    return std::nullopt;
  }
  const std::span<const uint8_t> input(reinterpret_cast<const uint8_t*>(jws->signingInput.data()),
                                       jws->signingInput.size());
  const int ret =
      crypto::VerifyWithCertificateKey(jws->x5c.front(), jws->algorithm, input, jws->signature);
  if (ret != 0) {
    *why = base::Format("its signature does not verify (mbedTLS error -0x%04X)",
                        0u - static_cast<unsigned>(ret));
    return std::nullopt;
  }
  std::optional<model::MetadataBlob> blob = ParsePayload(jws->payload, why);
  if (!blob) return std::nullopt;
  // ISO dates compare as text.
  blob->nextUpdatePassed = !blob->nextUpdate.empty() && blob->nextUpdate < DateText(now);
  blob->verdict = std::string("verified: ") +
                  (jws->algorithm == crypto::JwsAlgorithm::kEs256 ? "ES256" : "RS256") +
                  " signature, certificate chain to the metadata root";
  return blob;
}

}  // namespace tolvane::metadata
