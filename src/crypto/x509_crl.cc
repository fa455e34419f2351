/*
 * Reads CRLs out of PEM or DER bytes, judges the certificates of a chain against the CRLs of their
 * issuers, and writes signed CRLs. CheckRevocation parses the chain, the roots and the CRLs once,
 * matches each CRL to a certificate by comparing raw issuer name bytes, then checks the CRL's
 * signature under the issuer it finds, its nextUpdate and its entries, in that order. WriteCrl
 * assembles the CRL's DER by hand from the Tlv, Joined, Time and Integer helpers, copying the
 * issuer's subject bytes verbatim, and signs the finished tbsCertList through SignEcdsaDer.
 */
#include "crypto/x509_crl.h"

#include <mbedtls/md.h>
#include <mbedtls/oid.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crl.h>
#include <mbedtls/x509_crt.h>

#include <cstring>
#include <memory>
#include <tuple>

#include "crypto/mbedtls_compat.h"
#include "crypto/mbedtls_scoped.h"
#include "crypto/mbedtls_time.h"

namespace tolvane::crypto {

namespace {

using X509Certificate =
    MbedtlsScoped<mbedtls_x509_crt, mbedtls_x509_crt_init, mbedtls_x509_crt_free>;
using X509Crl = MbedtlsScoped<mbedtls_x509_crl, mbedtls_x509_crl_init, mbedtls_x509_crl_free>;

// id-ce-cRLDistributionPoints, DER content of the OID 2.5.29.31.
constexpr uint8_t kCrlDistributionPointsOid[] = {0x55, 0x1D, 0x1F};

// The length test comes first, so the pointers of two empty buffers are never read.
bool SameBytes(const mbedtls_x509_buf& a, const mbedtls_x509_buf& b) {
  return a.len == b.len && (a.len == 0 || std::memcmp(a.p, b.p, a.len) == 0);
}

// mbedTLS does not read the distribution point extension itself; it is only noticed.
int NoteDistributionPoint(void* context, const mbedtls_x509_crt* /*crt*/,
                          const mbedtls_x509_buf* oid, int /*critical*/, const unsigned char* /*p*/,
                          const unsigned char* /*end*/) {
  // Matches the extension's OID content bytes against id-ce-cRLDistributionPoints; returning 0 for
  // every extension keeps an unknown one, critical or not, from failing the certificate parse.
  if (oid->len == sizeof kCrlDistributionPointsOid &&
      std::memcmp(oid->p, kCrlDistributionPointsOid, oid->len) == 0) {
    *static_cast<bool*>(context) = true;
  }
  return 0;
}

// A chain or root certificate with what its parse found; when `parsed` is false, `crt` holds
// nothing usable and is skipped both as a subject and as an issuer candidate.
struct Certificate {
  X509Certificate crt;
  bool parsed = false;
  bool distributionPoint = false;
};

// Gives RevocationFinding::issuer its text; a negative return, such as a name too long for the
// 512-byte buffer, or an empty one yields the fixed fallback.
std::string NameOf(const mbedtls_x509_name& name) {
  char text[512];
  const int n = mbedtls_x509_dn_gets(text, sizeof text, &name);
  return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string("an unnamed issuer");
}

// True when `crl` is signed by the key of `issuer`, which may sign CRLs.
bool SignedBy(const mbedtls_x509_crl& crl, mbedtls_x509_crt& issuer) {
  // mbedTLS returns 0 here both when the key usage includes cRLSign and when the certificate has
  // no key-usage extension at all.
  if (mbedtls_x509_crt_check_key_usage(&issuer, MBEDTLS_X509_KU_CRL_SIGN) != 0) return false;
  // The digest is taken over the CRL's raw tbsCertList bytes with the CRL's own hash, then checked
  // under the issuer's key with the CRL's signature scheme and options; a hash type mbedTLS does
  // not know rejects the CRL.
  const mbedtls_md_info_t* md = mbedtls_md_info_from_type(crl.MBEDTLS_PRIVATE(sig_md));
  if (md == nullptr) return false;
  unsigned char hash[MBEDTLS_MD_MAX_SIZE];
  if (mbedtls_md(md, crl.tbs.p, crl.tbs.len, hash) != 0) return false;
  return mbedtls_pk_verify_ext(crl.MBEDTLS_PRIVATE(sig_pk), crl.MBEDTLS_PRIVATE(sig_opts),
                               &issuer.pk, crl.MBEDTLS_PRIVATE(sig_md), hash,
                               mbedtls_md_get_size(md), crl.MBEDTLS_PRIVATE(sig).p,
                               crl.MBEDTLS_PRIVATE(sig).len) == 0;
}

// DER: a tag, its definite length, and `content`.
std::vector<uint8_t> Tlv(uint8_t tag, const std::vector<uint8_t>& content) {
  std::vector<uint8_t> out{tag};
  const size_t n = content.size();
  // Short form below 128: 0x7F bytes of content give the single length byte 7F. Long form
  // otherwise: 300 bytes give length bytes 01 2C and the prefix 82 01 2C, 0x80 ORed with the count
  // of length bytes.
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    std::vector<uint8_t> length;
    // Shifts the length out a byte at a time, inserting each at the front, so the result is
    // big-endian with no leading zero byte.
    for (size_t rest = n; rest != 0; rest >>= 8) {
      length.insert(length.begin(), static_cast<uint8_t>(rest));
    }
    out.push_back(static_cast<uint8_t>(0x80 | length.size()));
    out.insert(out.end(), length.begin(), length.end());
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// RFC 5280 §4.1.2.5: UTCTime through 2049, GeneralizedTime after. `date` is YYYYMMDDhhmmss.
std::vector<uint8_t> Time(const std::string& date) {
  // Only the year decides: 20491231235959 becomes UTCTime 491231235959Z, while 20500101000000
  // stays whole as GeneralizedTime 20500101000000Z.
  const bool utc = date.compare(0, 4, "2050") < 0;
  const std::string text = (utc ? date.substr(2) : date) + "Z";
  return Tlv(utc ? 0x17 : 0x18, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> Integer(const std::vector<uint8_t>& bigEndian) {
  std::vector<uint8_t> content = bigEndian;
  // INTEGER is signed two's complement, so a zero byte goes in front when the top bit is set: {80}
  // becomes 02 02 00 80. An empty serial becomes the single byte 00.
  if (content.empty() || (content[0] & 0x80) != 0) content.insert(content.begin(), 0);
  return Tlv(0x02, content);
}

// AlgorithmIdentifier ecdsa-with-SHA256 (RFC 5758 §3.2), parameters absent.
const std::vector<uint8_t> kEcdsaSha256 = {0x30, 0x0A, 0x06, 0x08, 0x2A, 0x86,
                                           0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02};

}  // namespace

std::vector<std::vector<uint8_t>> ReadCrls(std::span<const uint8_t> bytes) {
  std::vector<std::vector<uint8_t>> found;
  if (bytes.empty()) return found;
  X509Crl list;
  // PEM parsing wants the terminating NUL counted in the length.
  std::vector<uint8_t> text(bytes.begin(), bytes.end());
  if (text.back() != 0) text.push_back(0);
  if (mbedtls_x509_crl_parse(list.get(), text.data(), text.size()) != 0) {
    // A PEM list that failed part-way has the ones before the fault; DER is one CRL or none.
    X509Crl der;
    // Only when the combined parse failed and nothing at all landed in `list` are the original
    // bytes, without the added NUL, tried once more as a single DER CRL.
    if (list.get()->raw.p == nullptr &&
        mbedtls_x509_crl_parse_der(der.get(), bytes.data(), bytes.size()) == 0) {
      found.emplace_back(der.get()->raw.p, der.get()->raw.p + der.get()->raw.len);
      return found;
    }
  }
  // The head CRL is embedded in `list`, so a null raw pointer on it means nothing was parsed;
  // later ones follow through `next`.
  for (const mbedtls_x509_crl* c = list.get(); c != nullptr && c->raw.p != nullptr; c = c->next) {
    found.emplace_back(c->raw.p, c->raw.p + c->raw.len);
  }
  return found;
}

std::vector<RevocationFinding> CheckRevocation(const std::vector<std::vector<uint8_t>>& chain,
                                               const std::vector<std::vector<uint8_t>>& roots,
                                               const std::vector<std::vector<uint8_t>>& crls,
                                               const CertificateTime& at) {
  std::vector<RevocationFinding> findings;
  // With no CRLs there is nothing to judge, so nothing is parsed and the result is empty.
  if (crls.empty()) return findings;
  auto parse = [](const std::vector<uint8_t>& der) {
    auto certificate = std::make_unique<Certificate>();
    certificate->parsed = mbedtls_x509_crt_parse_der_with_ext_cb(
                              certificate->crt.get(), der.data(), der.size(), 1,
                              NoteDistributionPoint, &certificate->distributionPoint) == 0;
    return certificate;
  };
  std::vector<std::unique_ptr<Certificate>> path;
  // Every certificate is kept, unparsable ones included, so indexes into `path` stay aligned with
  // `chain` and RevocationFinding::certificate can name them.
  for (const auto& der : chain) path.push_back(parse(der));
  std::vector<std::unique_ptr<Certificate>> anchors;
  for (const auto& der : roots) anchors.push_back(parse(der));
  std::vector<std::unique_ptr<X509Crl>> lists;
  for (const auto& der : crls) {
    auto crl = std::make_unique<X509Crl>();
    // A CRL that fails to parse is dropped and gives no finding.
    if (mbedtls_x509_crl_parse_der(crl->get(), der.data(), der.size()) == 0) {
      lists.push_back(std::move(crl));
    }
  }

  // The issuer of certificate `index`: the next one of the chain when it names it, else any of
  // the chain or the roots whose subject is the issuer's name.
  auto issuerOf = [&](size_t index) -> mbedtls_x509_crt* {
    const mbedtls_x509_buf& name = path[index]->crt.get()->issuer_raw;
    // The next chain entry is taken only when its subject bytes equal the issuer name; otherwise
    // the whole chain, skipping the certificate itself, and then the roots are searched, and the
    // first match wins.
    if (index + 1 < path.size() && path[index + 1]->parsed &&
        SameBytes(path[index + 1]->crt.get()->subject_raw, name)) {
      return path[index + 1]->crt.get();
    }
    for (auto* group : {&path, &anchors}) {
      for (size_t i = 0; i < group->size(); ++i) {
        Certificate& candidate = *(*group)[i];
        if (group == &path && i == index) continue;
        if (candidate.parsed && SameBytes(candidate.crt.get()->subject_raw, name)) {
          return candidate.crt.get();
        }
      }
    }
    return nullptr;
  };

  for (size_t index = 0; index < path.size(); ++index) {
    // A certificate that did not parse or carries no distribution point extension gets no
    // findings, whatever CRLs are given.
    if (!path[index]->parsed || !path[index]->distributionPoint) continue;
    const mbedtls_x509_crt& certificate = *path[index]->crt.get();
    for (const auto& list : lists) {
      const mbedtls_x509_crl& crl = *list->get();
      // A CRL applies only when its issuer name bytes equal the certificate's issuer name bytes
      // exactly; the same name encoded differently does not match.
      if (!SameBytes(crl.issuer_raw, certificate.issuer_raw)) continue;
      RevocationFinding finding;
      finding.certificate = index;
      finding.issuer = NameOf(crl.issuer);
      mbedtls_x509_crt* issuer = issuerOf(index);
      // Without a found issuer or a valid signature the CRL gives one kNoIssuer or kUnverified
      // finding, and its entries are never read.
      if (issuer == nullptr || !SignedBy(crl, *issuer)) {
        finding.kind = issuer == nullptr ? RevocationFinding::Kind::kNoIssuer
                                         : RevocationFinding::Kind::kUnverified;
        findings.push_back(finding);
        continue;
      }
      // A year of 0, as left for an absent nextUpdate, never counts as stale. A stale CRL still
      // has its entries read, so one CRL can give both kStale and kRevoked for the same
      // certificate.
      if (crl.next_update.year != 0 && TimeOf(crl.next_update) < at) {
        finding.kind = RevocationFinding::Kind::kStale;
        finding.when = TimeOf(crl.next_update);
        findings.push_back(finding);
      }
      for (const mbedtls_x509_crl_entry* entry = &crl.entry;
           entry != nullptr && entry->raw.p != nullptr; entry = entry->next) {
        const CertificateTime revoked = TimeOf(entry->revocation_date);
        // Serials match by exact bytes, and an entry dated after `at` is ignored. The first match
        // ends the walk, so a CRL gives at most one kRevoked.
        if (SameBytes(entry->serial, certificate.serial) && !(at < revoked)) {
          finding.kind = RevocationFinding::Kind::kRevoked;
          finding.when = revoked;
          findings.push_back(finding);
          break;
        }
      }
    }
  }
  return findings;
}

int WriteCrl(std::span<const uint8_t> issuerDer, const EcKeyPair& issuerKey,
             const std::string& thisUpdate, const std::string& nextUpdate,
             const std::vector<RevokedSerial>& revoked, Drbg& rng, std::vector<uint8_t>* der) {
  X509Certificate issuer;
  int ret = mbedtls_x509_crt_parse_der(issuer.get(), issuerDer.data(), issuerDer.size());
  if (ret != 0) return ret;
  const mbedtls_x509_buf& name = issuer.get()->subject_raw;
  // The version INTEGER 1 denotes v2. The issuer's subject is copied raw from its certificate, so
  // it matches byte for byte what CheckRevocation compares against the issuer of a checked
  // certificate.
  std::vector<uint8_t> tbs =
      Joined({Tlv(0x02, {0x01}), kEcdsaSha256, std::vector<uint8_t>(name.p, name.p + name.len),
              Time(thisUpdate)});
  if (!nextUpdate.empty()) tbs = Joined({tbs, Time(nextUpdate)});
  // An empty list leaves revokedCertificates out instead of writing an empty SEQUENCE; each entry
  // is a SEQUENCE of the serial INTEGER and its revocation time.
  if (!revoked.empty()) {
    std::vector<uint8_t> entries;
    for (const RevokedSerial& entry : revoked) {
      entries = Joined({entries, Tlv(0x30, Joined({Integer(entry.serial), Time(entry.date)}))});
    }
    tbs = Joined({tbs, Tlv(0x30, entries)});
  }
  // These exact bytes are signed and then embedded unchanged in the outer CRL.
  tbs = Tlv(0x30, tbs);
  std::vector<uint8_t> signature;
  ret = SignEcdsaDer(issuerKey, tbs, rng, &signature);
  // On a signing failure `der` is left untouched.
  if (ret != 0) return ret;
  signature.insert(signature.begin(), 0x00);  // no unused bits
  *der = Tlv(0x30, Joined({tbs, kEcdsaSha256, Tlv(0x03, signature)}));
  return 0;
}

}  // namespace tolvane::crypto
