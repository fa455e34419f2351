#include "crypto/x509_chain.h"

#include <mbedtls/x509.h>
#include <mbedtls/x509_crt.h>
#include <time.h>

#include <tuple>

#include "base/calendar_time.h"
#include "crypto/mbedtls_scoped.h"
#include "crypto/mbedtls_time.h"

namespace tolvane::crypto {

namespace {

using X509Certificate =
    MbedtlsScoped<mbedtls_x509_crt, mbedtls_x509_crt_init, mbedtls_x509_crt_free>;

// Large enough for every line mbedtls_x509_crt_verify_info can write at once.
constexpr size_t kVerifyInfoCapacity = 1024;

// mbedTLS judges validity by the system clock; this replaces that judgement with one at the
// caller's time, for every certificate on the path, the trusted root included.
struct ValidityJudgement {
  CertificateTime at;
  bool judge = true;
};

int JudgeValidityAt(void* context, mbedtls_x509_crt* crt, int /*depth*/, uint32_t* flags) {
  const auto& judgement = *static_cast<const ValidityJudgement*>(context);
  const CertificateTime& at = judgement.at;
  *flags &= ~static_cast<uint32_t>(MBEDTLS_X509_BADCERT_EXPIRED | MBEDTLS_X509_BADCERT_FUTURE);
  if (!judgement.judge) return 0;
  const CertificateTime from = TimeOf(crt->valid_from);
  const CertificateTime to = TimeOf(crt->valid_to);
  if (to < at) *flags |= MBEDTLS_X509_BADCERT_EXPIRED;
  if (at < from) *flags |= MBEDTLS_X509_BADCERT_FUTURE;
  return 0;
}

// mbedTLS's lines ("The certificate validity has expired\n"...) joined by "; ".
std::string ReasonOf(uint32_t flags) {
  char text[kVerifyInfoCapacity];
  const int n = mbedtls_x509_crt_verify_info(text, sizeof text, "", flags);
  std::string reason;
  if (n > 0) {
    for (char c : std::string(text, static_cast<size_t>(n))) {
      if (c == '\n') {
        reason += "; ";
      } else {
        reason += c;
      }
    }
  }
  while (reason.size() >= 2 && reason.compare(reason.size() - 2, 2, "; ") == 0) {
    reason.resize(reason.size() - 2);
  }
  return reason.empty() ? "the chain does not verify" : reason;
}

}  // namespace

ChainVerdict VerifyChain(const std::vector<std::vector<uint8_t>>& chain,
                         const std::vector<std::vector<uint8_t>>& roots, const CertificateTime& at,
                         bool judgeValidity) {
  if (chain.empty()) return {false, "no certificate to verify"};
  if (roots.empty()) return {false, "no root certificate to verify against"};
  X509Certificate path;
  for (const auto& der : chain) {
    if (mbedtls_x509_crt_parse_der(path.get(), der.data(), der.size()) != 0) {
      return {false, "a certificate of the chain does not parse"};
    }
  }
  X509Certificate trusted;
  bool anyRoot = false;
  for (const auto& der : roots) {
    // A root that does not parse is left out; the others may still anchor the chain.
    if (mbedtls_x509_crt_parse_der(trusted.get(), der.data(), der.size()) == 0) anyRoot = true;
  }
  if (!anyRoot) return {false, "no root certificate parses"};
  ValidityJudgement when{at, judgeValidity};
  uint32_t flags = 0;
  const int ret = mbedtls_x509_crt_verify_with_profile(path.get(), trusted.get(), nullptr,
                                                       &mbedtls_x509_crt_profile_default, nullptr,
                                                       &flags, JudgeValidityAt, &when);
  if (ret == 0 && flags == 0) return {true, {}};
  return {false, ReasonOf(flags)};
}

std::vector<std::vector<uint8_t>> ReadCertificates(std::span<const uint8_t> bytes) {
  std::vector<std::vector<uint8_t>> found;
  if (bytes.empty()) return found;
  X509Certificate list;
  // PEM parsing wants the terminating NUL counted in the length.
  std::vector<uint8_t> text(bytes.begin(), bytes.end());
  if (text.back() != 0) text.push_back(0);
  // A positive result counts certificates that failed; those that parsed are in the list.
  if (mbedtls_x509_crt_parse(list.get(), text.data(), text.size()) < 0 &&
      mbedtls_x509_crt_parse_der(list.get(), bytes.data(), bytes.size()) != 0) {
    return found;
  }
  for (const mbedtls_x509_crt* c = list.get(); c != nullptr && c->raw.p != nullptr; c = c->next) {
    found.emplace_back(c->raw.p, c->raw.p + c->raw.len);
  }
  return found;
}

CertificateTime UtcNow() {
  const time_t now = time(nullptr);
  struct tm utc {};
  base::ToUtcTime(now, &utc);
  return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

}  // namespace tolvane::crypto
