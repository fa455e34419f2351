#include "crypto/x509_parse.h"

#include <mbedtls/asn1.h>
#include <mbedtls/oid.h>
#include <mbedtls/x509.h>
#include <mbedtls/x509_crt.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/text.h"
#include "crypto/mbedtls_compat.h"
#include "crypto/mbedtls_scoped.h"
#include "crypto/mbedtls_time.h"

namespace tolvane::crypto {

namespace {

// Longest name text a row gets, in bytes; the names are ASCII or sanitised UTF-8.
constexpr size_t kMaxNameText = 511;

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

// Short names of the attribute types a name is likely to hold (RFC 4514 and the common
// additions); any other type is shown by its dotted OID.
struct ShortName {
  std::string_view oid;  // DER content of the OBJECT IDENTIFIER
  const char* name;
};

#define TOLVANE_OID(der) std::string_view(der, sizeof(der) - 1)
const ShortName kShortNames[] = {
    {TOLVANE_OID(MBEDTLS_OID_AT_CN), "CN"},
    {TOLVANE_OID(MBEDTLS_OID_AT_SUR_NAME), "SN"},
    {TOLVANE_OID(MBEDTLS_OID_AT_SERIAL_NUMBER), "SERIALNUMBER"},
    {TOLVANE_OID(MBEDTLS_OID_AT_COUNTRY), "C"},
    {TOLVANE_OID(MBEDTLS_OID_AT_LOCALITY), "L"},
    {TOLVANE_OID(MBEDTLS_OID_AT_STATE), "ST"},
    {TOLVANE_OID(MBEDTLS_OID_AT "\x09"), "STREET"},
    {TOLVANE_OID(MBEDTLS_OID_AT_ORGANIZATION), "O"},
    {TOLVANE_OID(MBEDTLS_OID_AT_ORG_UNIT), "OU"},
    {TOLVANE_OID(MBEDTLS_OID_AT_TITLE), "T"},
    {TOLVANE_OID(MBEDTLS_OID_AT_POSTAL_CODE), "PostalCode"},
    {TOLVANE_OID(MBEDTLS_OID_AT_GIVEN_NAME), "G"},
    {TOLVANE_OID(MBEDTLS_OID_AT_INITIALS), "I"},
    {TOLVANE_OID(MBEDTLS_OID_DOMAIN_COMPONENT), "DC"},
    {TOLVANE_OID("\x09\x92\x26\x89\x93\xF2\x2C\x64\x01\x01"), "UID"},
    {TOLVANE_OID(MBEDTLS_OID_PKCS9_EMAIL), "E"},
};
#undef TOLVANE_OID

// The dotted form of an OBJECT IDENTIFIER's content (X.690 8.19). Arcs are read in 64 bits; an
// arc that does not fit, or a last arc cut short, shows as "?".
std::string DottedOid(std::span<const uint8_t> content) {
  std::string text;
  uint64_t arc = 0;
  bool overflow = false;
  for (size_t i = 0; i < content.size(); ++i) {
    if (arc > (UINT64_MAX >> 7)) overflow = true;
    arc = (arc << 7) | (content[i] & 0x7Fu);
    const bool complete = (content[i] & 0x80) == 0;
    if (!complete && i + 1 < content.size()) continue;
    const bool known = complete && !overflow;
    if (text.empty()) {
      // The first subidentifier packs two arcs, 40 * X + Y with X at most 2.
      const uint64_t top = arc < 80 ? arc / 40 : 2;
      text = std::to_string(top) + "." + (known ? std::to_string(arc - 40 * top) : "?");
    } else {
      text += "." + (known ? std::to_string(arc) : std::string("?"));
    }
    arc = 0;
    overflow = false;
  }
  return text;
}

std::string AttributeType(const mbedtls_x509_buf& oid) {
  const std::string_view der(reinterpret_cast<const char*>(oid.p), oid.len);
  for (const ShortName& entry : kShortNames) {
    if (entry.oid == der) return entry.name;
  }
  return DottedOid(std::span<const uint8_t>(oid.p, oid.len));
}

// An attribute value as UTF-8, decoded by its ASN.1 string type: BMPString as UTF-16BE,
// UniversalString as UTF-32BE, TeletexString as Latin-1 (how certificates use it in practice),
// UTF8String, PrintableString and IA5String as UTF-8 (the last two are ASCII when well-formed).
// A NUL ends the value, and control characters are escaped as in every text from a key. Any
// other type (mbedTLS also admits BIT STRING) shows its content bytes in hex after "#".
std::string AttributeValue(const mbedtls_x509_buf& value) {
  const std::span<const uint8_t> bytes(value.p, value.len);
  std::string text;
  switch (value.tag) {
    case MBEDTLS_ASN1_BMP_STRING:
      for (size_t i = 0; i < bytes.size(); i += 2) {
        if (i + 1 == bytes.size()) {
          base::AppendUtf8(text, 0xFFFD);  // an odd byte at the end
          break;
        }
        uint32_t unit = (uint32_t{bytes[i]} << 8) | bytes[i + 1];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
          const uint32_t low = (uint32_t{bytes[i + 2]} << 8) | bytes[i + 3];
          if (low >= 0xDC00 && low <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
          }
        }
        if (unit == 0) break;
        base::AppendUntrustedCodePoint(text, unit);  // a lone surrogate becomes U+FFFD
      }
      break;
    case MBEDTLS_ASN1_UNIVERSAL_STRING:
      for (size_t i = 0; i < bytes.size(); i += 4) {
        if (bytes.size() - i < 4) {
          base::AppendUtf8(text, 0xFFFD);  // a partial code point at the end
          break;
        }
        const uint32_t cp = (uint32_t{bytes[i]} << 24) | (uint32_t{bytes[i + 1]} << 16) |
                            (uint32_t{bytes[i + 2]} << 8) | bytes[i + 3];
        if (cp == 0) break;
        base::AppendUntrustedCodePoint(text, cp);
      }
      break;
    case MBEDTLS_ASN1_T61_STRING:
      for (uint8_t b : bytes) {
        if (b == 0) break;
        base::AppendUntrustedCodePoint(text, b);
      }
      break;
    case MBEDTLS_ASN1_UTF8_STRING:
    case MBEDTLS_ASN1_PRINTABLE_STRING:
    case MBEDTLS_ASN1_IA5_STRING:
      text = base::SanitizeUntrustedText(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      break;
    default: text = "#" + base::HexUpper(bytes); break;
  }
  return text;
}

// The name on one line: every attribute in the certificate's order as "type=value", joined by
// ", " and, within a multi-valued RDN, by " + ". Put together here because mbedTLS 2.28's
// x509_dn_gets refuses a value of 256 bytes or more and shows non-ASCII bytes as "?". The walk
// stops once the text is past the row limit, however many attributes follow.
std::string DistinguishedName(const mbedtls_x509_name& name) {
  std::string text;
  bool first = true;
  bool merged = false;
  for (const mbedtls_x509_name* n = &name; n != nullptr && text.size() <= kMaxNameText;
       n = n->next) {
    if (n->oid.p == nullptr) continue;  // the head of an empty name
    if (!first) text += merged ? " + " : ", ";
    first = false;
    text += AttributeType(n->oid);
    text += '=';
    text += AttributeValue(n->val);
    merged = n->MBEDTLS_PRIVATE(next_merged) != 0;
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
      if (n->oid.p != nullptr && OidIs(n->oid, oid)) {
        std::string text = AttributeValue(n->val);
        TruncateName(text);
        return text;
      }
    }
  }
  return {};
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
