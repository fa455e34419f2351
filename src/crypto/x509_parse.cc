#include "crypto/x509_parse.h"

#include <mbedtls/asn1.h>
#include <mbedtls/oid.h>
#include <mbedtls/x509.h>
#include <mbedtls/x509_crt.h>

#include <cstring>

#include "base/text.h"
#include "crypto/mbedtls_scoped.h"

namespace tolvane::crypto {

namespace {

// Longest name text a row gets, in bytes; the names are ASCII or sanitised UTF-8.
constexpr size_t kMaxNameText = 511;
constexpr size_t kMaxDnBuffer = 64 * 1024;

using X509Certificate =
    MbedtlsScoped<mbedtls_x509_crt, mbedtls_x509_crt_init, mbedtls_x509_crt_free>;

bool OidIs(const mbedtls_x509_buf& oid, const char* dotted) {
  char text[64];
  const int n = mbedtls_oid_get_numeric_string(text, sizeof text, &oid);
  return n > 0 && std::strcmp(text, dotted) == 0;
}

// Called by mbedTLS for every extension it does not know. Keeps the FIDO ones (the first of
// each) and accepts every other, so that an unknown critical extension does not fail the parse:
// we only show certificates, we do not build paths with them.
int CollectExtension(void* context, const mbedtls_x509_crt* /*crt*/, const mbedtls_x509_buf* oid,
                     int /*critical*/, const unsigned char* p, const unsigned char* end) {
  auto* fields = static_cast<CertificateFields*>(context);
  std::optional<std::vector<uint8_t>>* slot = nullptr;
  if (OidIs(*oid, kTransportsOid)) {
    slot = &fields->transports;
  } else if (OidIs(*oid, kAaguidOid)) {
    slot = &fields->aaguid;
  }
  if (slot != nullptr && !slot->has_value() && p <= end) slot->emplace(p, end);
  return 0;
}

// `text` is valid UTF-8; the cut goes before a sequence that would straddle the limit, so no
// half sequence is left behind.
void TruncateName(std::string& text) {
  if (text.size() <= kMaxNameText) return;
  size_t cut = kMaxNameText;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
}

std::string DistinguishedName(const mbedtls_x509_name& name) {
  std::vector<char> buffer(512);
  for (;;) {
    const int n = mbedtls_x509_dn_gets(buffer.data(), buffer.size(), &name);
    if (n >= 0) {
      std::string text =
          base::SanitizeUtf8(std::string_view(buffer.data(), static_cast<size_t>(n)));
      TruncateName(text);
      return text;
    }
    if (n != MBEDTLS_ERR_X509_BUFFER_TOO_SMALL || buffer.size() >= kMaxDnBuffer) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// An attribute value as UTF-8: BMPString is UTF-16BE, UniversalString UCS-4BE, everything else
// is taken as UTF-8 (ASCII for the printable types) and sanitised.
std::string AttributeText(const mbedtls_x509_buf& value) {
  std::string text;
  if (value.tag == MBEDTLS_ASN1_BMP_STRING) {
    for (size_t i = 0; i + 1 < value.len; i += 2) {
      uint32_t unit = (uint32_t{value.p[i]} << 8) | value.p[i + 1];
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < value.len) {
        const uint32_t low = (uint32_t{value.p[i + 2]} << 8) | value.p[i + 3];
        if (low >= 0xDC00 && low <= 0xDFFF) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      if (unit == 0) break;
      base::AppendUtf8(text, unit);
    }
  } else if (value.tag == MBEDTLS_ASN1_UNIVERSAL_STRING) {
    for (size_t i = 0; i + 3 < value.len; i += 4) {
      const uint32_t cp = (uint32_t{value.p[i]} << 24) | (uint32_t{value.p[i + 1]} << 16) |
                          (uint32_t{value.p[i + 2]} << 8) | value.p[i + 3];
      if (cp == 0) break;
      base::AppendUtf8(text, cp);
    }
  } else {
    text = base::SanitizeUtf8(std::string_view(reinterpret_cast<const char*>(value.p), value.len));
  }
  TruncateName(text);
  return text;
}

// The issuer as a display name: its common name, or failing that its organisational unit,
// organisation or e-mail address; the first attribute of the kind found.
std::string DisplayName(const mbedtls_x509_name& name) {
  static const char* const kPreference[] = {"2.5.4.3", "2.5.4.11", "2.5.4.10",
                                            "1.2.840.113549.1.9.1"};
  for (const char* oid : kPreference) {
    for (const mbedtls_x509_name* n = &name; n != nullptr; n = n->next) {
      if (n->oid.p != nullptr && OidIs(n->oid, oid)) return AttributeText(n->val);
    }
  }
  return {};
}

CertificateTime TimeOf(const mbedtls_x509_time& t) {
  return {t.year, t.mon, t.day, t.hour, t.min, t.sec};
}

// The subjectPublicKey BIT STRING of a SubjectPublicKeyInfo, without its unused-bits byte.
std::vector<uint8_t> PublicKeyBits(const mbedtls_x509_buf& spki) {
  unsigned char* p = spki.p;
  const unsigned char* end = spki.p + spki.len;
  size_t length = 0;
  if (mbedtls_asn1_get_tag(&p, end, &length, MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE) !=
      0) {
    return {};
  }
  end = p + length;
  if (mbedtls_asn1_get_tag(&p, end, &length, MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE) !=
      0) {
    return {};
  }
  p += length;
  mbedtls_asn1_bitstring bits{};
  if (mbedtls_asn1_get_bitstring(&p, end, &bits) != 0) return {};
  return std::vector<uint8_t>(bits.p, bits.p + bits.len);
}

}  // namespace

std::optional<CertificateFields> ParseCertificate(std::span<const uint8_t> der) {
  if (der.empty()) return std::nullopt;
  CertificateFields fields;
  X509Certificate cert;
  if (mbedtls_x509_crt_parse_der_with_ext_cb(cert.get(), der.data(), der.size(), 1,
                                             CollectExtension, &fields) != 0) {
    return std::nullopt;
  }
  const mbedtls_x509_crt& crt = *cert.get();
  fields.version = crt.version;
  fields.serial.assign(crt.serial.p, crt.serial.p + crt.serial.len);
  fields.subject = DistinguishedName(crt.subject);
  fields.issuer = DisplayName(crt.issuer);
  fields.notBefore = TimeOf(crt.valid_from);
  fields.notAfter = TimeOf(crt.valid_to);
  fields.publicKey = PublicKeyBits(crt.pk_raw);
  return fields;
}

}  // namespace tolvane::crypto
