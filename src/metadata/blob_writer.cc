/*
 * Builds signed FIDO metadata BLOBs for the demo and the tests, with every key made at run time.
 * MakeBlobSigner creates a self-signed P-256 root and a signer certificate that the root issues.
 * MakePayload writes the JSON payload of entries. SignBlob wraps that payload in a compact JWS
 * whose header carries the signer's certificate as its x5c chain. MakeDemoMetadata runs these
 * three steps in order for one entry and returns the BLOB together with the root it verifies to.
 */
#include "metadata/blob_writer.h"

#include <nlohmann/json.hpp>

#include "attestation/base64.h"
#include "crypto/key_identifier.h"
#include "crypto/x509_parse.h"
#include "crypto/x509_write.h"
#include "metadata/aaguid.h"
#include "metadata/base64url.h"

namespace tolvane::metadata {

namespace {

using OrderedJson = nlohmann::ordered_json;

// The signer's issuer is set to this same text, so its issuer name matches the root's subject byte
// for byte.
constexpr char kRootName[] = "C=US,O=Tolvane Demo,CN=Tolvane Demo Metadata Root";
constexpr char kSignerName[] = "C=US,O=Tolvane Demo,CN=Tolvane Demo Metadata Signer";
// A JWS ES256 signature is r and s laid side by side, each at the full 32-byte width of a P-256
// scalar.
constexpr size_t kScalar = 32;
constexpr uint8_t kPersonalisation[] = {'t', 'o', 'l', 'v', 'a', 'n', 'e', '-', 'm', 'd', 's'};

// r || s, 32 bytes each, of a DER ECDSA-Sig-Value as SignEcdsaDer writes it (short-form
// lengths, r and s in 1 to 33 bytes).
std::optional<std::vector<uint8_t>> RawSignature(const std::vector<uint8_t>& der) {
  std::vector<uint8_t> raw;
  // Starting at 2 skips the SEQUENCE tag and its one-byte length, so the outer length must be in
  // short form.
  size_t at = 2;
  for (int part = 0; part < 2; ++part) {
    if (at + 2 > der.size() || der[at] != 0x02) return std::nullopt;
    size_t length = der[at + 1];
    size_t start = at + 2;
    if (start + length > der.size()) return std::nullopt;
    // The next INTEGER is found from the encoded length, so `at` moves on before any leading zero
    // is stripped from this one.
    at = start + length;
    // DER puts a 00 byte before an integer whose top bit is set: an r of 33 bytes beginning 00 is
    // cut to its last 32.
    while (length > kScalar && der[start] == 0) {
      ++start;
      --length;
    }
    if (length > kScalar) return std::nullopt;
    // Shorter values are padded on the left with zeros: an s of 31 bytes gets one 00, so the
    // result is always 64 bytes.
    raw.insert(raw.end(), kScalar - length, 0);
    raw.insert(raw.end(), der.begin() + static_cast<std::ptrdiff_t>(start),
               der.begin() + static_cast<std::ptrdiff_t>(start + length));
  }
  return raw;
}

// Lowercase hex with the high nibble first: 0xA7 gives "a7".
std::string Hex(std::span<const uint8_t> bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

// DER: a tag, its length in the fewest bytes, and `content` (under 64 KiB).
std::vector<uint8_t> Tlv(uint8_t tag, const std::vector<uint8_t>& content) {
  std::vector<uint8_t> out{tag};
  // Lengths below 0x80 take one byte, for example 0x1E; 200 bytes become 81 C8; 300 bytes become
  // 82 01 2C.
  if (content.size() >= 0x100) {
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(content.size() >> 8));
  } else if (content.size() >= 0x80) {
    out.push_back(0x81);
  }
  out.push_back(static_cast<uint8_t>(content.size()));
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// CRLDistributionPoints (RFC 5280 §4.2.1.13) naming one URI: SEQUENCE OF DistributionPoint
// { distributionPoint [0] { fullName [0] { uniformResourceIdentifier [6] } } }.
std::vector<uint8_t> DistributionPoints(const std::string& url) {
  // Built from the inside out: the URI as an implicit [6] string, then fullName [0],
  // distributionPoint [0], one DistributionPoint, and the outer SEQUENCE OF.
  return Tlv(
      0x30,
      Tlv(0x30, Tlv(0xA0, Tlv(0xA0, Tlv(0x86, std::vector<uint8_t>(url.begin(), url.end()))))));
}

}  // namespace

std::optional<BlobSigner> MakeBlobSigner(crypto::Drbg& rng, const SignerValidity& validity,
                                         const std::string& crlDistributionPoint) {
  BlobSigner signer;
  // Both key pairs are made before any certificate is written; if either fails, no partial signer
  // is returned.
  if (crypto::GenerateKeyPair(rng, &signer.rootKey) != 0 ||
      crypto::GenerateKeyPair(rng, &signer.signerKey) != 0) {
    return std::nullopt;
  }
  crypto::CertificateRequest root;
  root.subject = kRootName;
  // Issuer equals subject and the root's own key signs it, which makes it self-signed; `ca` allows
  // it to issue the signer.
  root.issuer = kRootName;
  root.serial = {0x01};
  root.notBefore = "20200101000000";
  root.notAfter = "20491231235959";
  root.ca = true;
  if (crypto::WriteCertificate(root, signer.rootKey.publicKey, signer.rootKey, rng,
                               &signer.rootDer) != 0) {
    return std::nullopt;
  }
  crypto::CertificateRequest leaf;
  leaf.subject = kSignerName;
  leaf.issuer = kRootName;
  // The serial must differ from the root's serial 1, because both certificates share one issuer
  // name.
  leaf.serial = {0x02};
  leaf.notBefore = validity.notBefore;
  leaf.notAfter = validity.notAfter;
  if (!crlDistributionPoint.empty()) {
    leaf.extensions.push_back({{0x55, 0x1D, 0x1F}, DistributionPoints(crlDistributionPoint)});
  }
  // The certificate holds the signer's public key but is signed with the root's key, so it chains
  // to rootDer.
  if (crypto::WriteCertificate(leaf, signer.signerKey.publicKey, signer.rootKey, rng,
                               &signer.signerDer) != 0) {
    return std::nullopt;
  }
  return signer;
}

std::string SignBlob(const std::string& payload, const BlobSigner& signer, crypto::Drbg& rng) {
  // ordered_json keeps alg, typ, x5c in this order. x5c holds only the signer in standard base64,
  // so a verifier must already have the root.
  const OrderedJson header = {
      {"alg", "ES256"},
      {"typ", "JWT"},
      {"x5c", OrderedJson::array({attestation::Base64Encode(signer.signerDer)})}};
  const std::string headerText = header.dump();
  // The JWS signing input is base64url(header) "." base64url(payload), and that is exactly what
  // gets signed.
  std::string input = Base64UrlEncode({headerText.begin(), headerText.end()}) + "." +
                      Base64UrlEncode({payload.begin(), payload.end()});
  std::vector<uint8_t> der;
  if (crypto::SignEcdsaDer(signer.signerKey,
                           {reinterpret_cast<const uint8_t*>(input.data()), input.size()}, rng,
                           &der) != 0) {
    return {};
  }
  // SignEcdsaDer yields a DER ECDSA-Sig-Value, which ES256 does not accept; it is converted to raw
  // r||s here.
  const auto raw = RawSignature(der);
  if (!raw) return {};
  return input + "." + Base64UrlEncode(*raw);
}

namespace {

// A 32-pixel key drawn for the demo entry, so that the window has an icon to show.
constexpr char kDemoIcon[] =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgEAYAAAAj6qa3AAACt0lEQVRo3u2XX0hTURzHv0qYGEKtMnwx7hos2zAG"
    "ix7E+dKfW1naUnKDMgjMB7f+gAaC9DAYTOshJzSCQDBqODUnEXfMh9ztEoYwsK2xiN0ZgrboMhEfitAe7oYzum1D"
    "aF46n5fD795zzr3n+/udc34/gEAgEAgEAuE/pSjXjhpNZ+fExGm9aPVaxbb2yvZaDjcltjZHODw42NTkm9qyAOLC"
    "BwKiZamTl3+drCiE1ZC3ACmPnxAtxi/vQKePpSJi9vc3O/4+sPdutqlrG6qrKiqBjhb6sjoO6PYoSxRngOC72Lww"
    "ArgYxhtVAdxsZCWRLJQA6S3ru5pnBKyvS73vSTY/qLkFmBfqSyg++y88Ox4o5zWAfdVzbc7+7yUQI6CoKM8I+IPH"
    "9dXlFbsB85C48B/sz7G1MaCvbFwf2gW4OfY9fxBoba9roJaB7jdGt/YzYJ4xrFBhYPpG6N4SC3BcREgIG/OGQk5n"
    "Y+PWF6rVWixeb+79i/P9QAdNN6o/bdj9F15cD6kAdxt7n/8O4DF8+Ai49ayF/wL0HRk/FzqQMb6BNqpj2+d0yFsA"
    "3SGlQpHhqefWwCN+Xbq/+xTbw2fsfd155VFFm4wFCM7HksLkht16p+4StSrd3yQYRihVxnh/7IPwVMYCuF6Jp3qa"
    "7qiR0X4FTEmDh1IB0EEJBWCKG4aoKqDr5cUn2owt4/Iyo1FKBplg1lvgW3N/zU3AvFhfSsVzuAVqAjv5w4B9zdM+"
    "55DNLcANS6W89r2jXXMPgenb4cqlt0CHkW5RxwHdPmWp4iwQDMYWBA/gYpjJqArg1iLtCUeh/MxJpsRZBLANpDJB"
    "yZyf80cWEwmA80cGEmWph69T7f5Uu1zoQLc58j4DNqeOTlaeKXC6FpAuiopz2zvpYoI+mS2kClwNDm/O/aWLIAKB"
    "QCAQCIRfkAkFy8zc5PIAAAAASUVORK5CYII=";

}  // namespace

std::string MakePayload(uint64_t no, const std::string& nextUpdate,
                        const std::vector<EntryDescription>& entries) {
  OrderedJson list = OrderedJson::array();
  for (const EntryDescription& e : entries) {
    OrderedJson entry = OrderedJson::object();
    // An entry without an AAGUID or key identifier simply lacks that member; the identifier is
    // written as lowercase hex in a one-element array.
    if (!e.aaguid.empty()) entry["aaguid"] = AaguidText(e.aaguid);
    if (!e.keyIdentifier.empty()) {
      entry["attestationCertificateKeyIdentifiers"] = OrderedJson::array({Hex(e.keyIdentifier)});
    }
    OrderedJson roots = OrderedJson::array();
    // With no attestation root DER, the list stays an empty array rather than being omitted.
    if (!e.attestationRootDer.empty()) {
      roots.push_back(attestation::Base64Encode(e.attestationRootDer));
    }
    entry["metadataStatement"] = {
        {"description", e.description},
        {"authenticatorVersion", e.authenticatorVersion},
        {"schema", 3},
        {"attestationTypes", OrderedJson::array({"basic_full"})},
        {"attestationRootCertificates", std::move(roots)},
    };
    if (!e.icon.empty()) entry["metadataStatement"]["icon"] = e.icon;
    // A single status report. timeOfLastStatusChange repeats its effectiveDate, so the two always
    // agree.
    entry["statusReports"] =
        OrderedJson::array({{{"status", e.status}, {"effectiveDate", e.effectiveDate}}});
    entry["timeOfLastStatusChange"] = e.effectiveDate;
    list.push_back(std::move(entry));
  }
  const OrderedJson payload = {
      {"legalHeader", "Generated for the Tolvane demo; not FIDO Alliance data."},
      {"no", no},
      {"nextUpdate", nextUpdate},
      {"entries", std::move(list)}};
  return payload.dump();
}

std::optional<DemoMetadata> MakeDemoMetadata(std::span<const uint8_t> aaguid,
                                             std::span<const uint8_t> attestationCertificateDer,
                                             std::span<const uint8_t> attestationRootDer,
                                             uint32_t firmwareVersion) {
  // The DRBG is seeded with a fixed personalisation; a failed seeding stops everything here,
  // before any key is made.
  crypto::Drbg rng(kPersonalisation);
  if (!rng.ok()) return std::nullopt;
  std::optional<BlobSigner> signer = MakeBlobSigner(rng);
  if (!signer) return std::nullopt;
  EntryDescription entry;
  entry.aaguid.assign(aaguid.begin(), aaguid.end());
  // When the attestation certificate does not parse, the key identifier stays empty and the entry
  // is found only by its AAGUID.
  if (const auto fields = crypto::ParseCertificate(attestationCertificateDer)) {
    const auto id = crypto::KeyIdentifier(fields->publicKey);
    entry.keyIdentifier.assign(id.begin(), id.end());
  }
  entry.description = "Tolvane Demo Key";
  entry.icon = kDemoIcon;
  entry.authenticatorVersion = firmwareVersion;
  entry.attestationRootDer.assign(attestationRootDer.begin(), attestationRootDer.end());
  DemoMetadata demo;
  // Serial number 1 with a fixed nextUpdate. An empty BLOB is how SignBlob reports failure.
  demo.blob = SignBlob(MakePayload(1, "2049-12-31", {entry}), *signer, rng);
  if (demo.blob.empty()) return std::nullopt;
  // Only the root certificate is kept; both private keys are dropped with `signer`, so this BLOB
  // can never be re-signed.
  demo.rootDer = std::move(signer->rootDer);
  return demo;
}

}  // namespace tolvane::metadata
