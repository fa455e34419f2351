/*
 * Builds a demo FIDO attestation hierarchy in memory: one self-signed root key and certificate,
 * created on the first request, and for each AAGUID asked for, an attestation key whose
 * certificate the root signs. GetAttestationChain keeps the root, the random generator and a map
 * of chains as process-wide statics behind one mutex. It creates each piece lazily and caches it,
 * so later calls for the same AAGUID return the same shared chain. WriteCertificate turns the
 * local request into the crypto layer's certificate request and adds the FIDO extensions.
 * IssueSelfSignedCertificate stands apart and uses its own generator and key on every call.
 */
#include "simkey/attestation_ca.h"

#include <iterator>
#include <map>
#include <mutex>

#include "base/trace.h"
#include "crypto/x509_write.h"

namespace tolvane::simkey {
namespace {

constexpr char kRootSubject[] = "CN=Tolvane Demo Attestation Root";
constexpr char kAttestationSubject[] =
    "C=US,O=Tolvane Demo,OU=Authenticator Attestation,CN=Tolvane Demo Key Attestation";
constexpr char kNotBefore[] = "20240101000000";
constexpr char kNotAfter[] = "20491231235959";

// id-fido-gen-ce-transports 1.3.6.1.4.1.45724.2.1.1 and id-fido-gen-ce-aaguid
// 1.3.6.1.4.1.45724.1.1.4, DER-encoded.
constexpr unsigned char kTransportsOid[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82,
                                            0xE5, 0x1C, 0x02, 0x01, 0x01};
constexpr unsigned char kAaguidOid[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82,
                                        0xE5, 0x1C, 0x01, 0x01, 0x04};
// BIT STRING with 5 unused bits: bit 2 of the FIDO transports set, USB.
constexpr unsigned char kUsbTransport[] = {0x03, 0x02, 0x05, 0x20};

// Inputs for one certificate; the key pointers are borrowed and must stay valid until
// WriteCertificate returns.
struct CertificateRequest {
  const EcKeyPair* subjectKey;
  const EcKeyPair* issuerKey;
  const char* subject;
  const char* issuer;
  uint32_t serial;
  bool ca;
  std::vector<uint8_t> aaguidExtension;  // empty: none
};

int WriteCertificate(const CertificateRequest& request, Drbg& rng, std::vector<uint8_t>* der) {
  crypto::CertificateRequest certificate;
  certificate.subject = request.subject;
  certificate.issuer = request.issuer;
  // The serial is written as four big-endian bytes, so 0x5A3C0001 gives 5A 3C 00 01.
  certificate.serial = {
      static_cast<uint8_t>(request.serial >> 24), static_cast<uint8_t>(request.serial >> 16),
      static_cast<uint8_t>(request.serial >> 8), static_cast<uint8_t>(request.serial)};
  certificate.notBefore = kNotBefore;
  certificate.notAfter = kNotAfter;
  certificate.ca = request.ca;
  // Every non-CA certificate carries the USB transports extension, including those from
  // IssueSelfSignedCertificate; the root does not.
  if (!request.ca) {
    certificate.extensions.push_back({{std::begin(kTransportsOid), std::end(kTransportsOid)},
                                      {std::begin(kUsbTransport), std::end(kUsbTransport)}});
  }
  if (!request.aaguidExtension.empty()) {
    certificate.extensions.push_back(
        {{std::begin(kAaguidOid), std::end(kAaguidOid)}, request.aaguidExtension});
  }
  return crypto::WriteCertificate(certificate, request.subjectKey->publicKey, *request.issuerKey,
                                  rng, der);
}

struct Authority {
  EcKeyPair key;
  std::vector<uint8_t> rootDer;
};

std::shared_ptr<const AttestationChain> MakeChain(const Authority& authority,
                                                  const std::array<uint8_t, 16>& aaguid,
                                                  uint32_t serial, Drbg& rng) {
  auto chain = std::make_shared<AttestationChain>();
  chain->rootDer = authority.rootDer;
  // The attestation key lives inside the chain and the request below points at it, so the key must
  // be generated before the certificate is written.
  if (GenerateKeyPair(rng, &chain->attestationKey) != 0) return nullptr;
  CertificateRequest request{&chain->attestationKey,
                             &authority.key,
                             kAttestationSubject,
                             kRootSubject,
                             serial,
                             false,
                             {0x04, 0x10}};
  request.aaguidExtension.insert(request.aaguidExtension.end(), aaguid.begin(), aaguid.end());
  if (WriteCertificate(request, rng, &chain->certificateDer) != 0) return nullptr;
  return chain;
}

}  // namespace

std::shared_ptr<const AttestationChain> GetAttestationChain(const std::array<uint8_t, 16>& aaguid) {
  static std::mutex mutex;
  static Drbg* rng = new Drbg();  // process lifetime, never destroyed at exit
  // A null authority means the root is not made yet. A failure below leaves it null, so the next
  // call tries again.
  static Authority* authority = nullptr;
  static auto* chains =
      new std::map<std::array<uint8_t, 16>, std::shared_ptr<const AttestationChain>>();

  std::lock_guard lock(mutex);
  if (authority == nullptr) {
    auto created = std::make_unique<Authority>();
    if (GenerateKeyPair(*rng, &created->key) != 0) return nullptr;
    CertificateRequest request{
        &created->key, &created->key, kRootSubject, kRootSubject, 1, true, {}};
    if (WriteCertificate(request, *rng, &created->rootDer) != 0) return nullptr;
    authority = created.release();
    base::Trace("simkey: generated the demo attestation root");
  }
  // operator[] inserts an empty entry first, so size() already counts it: the first chain gets
  // serial 0x5A3C0001, the second 0x5A3C0002.
  auto& chain = (*chains)[aaguid];
  if (chain == nullptr) {
    chain =
        MakeChain(*authority, aaguid, 0x5A3C0000u + static_cast<uint32_t>(chains->size()), *rng);
    // Dropping the empty entry lets a later call retry, and the lookup below then yields null.
    if (chain == nullptr) chains->erase(aaguid);
  }
  auto found = chains->find(aaguid);
  return found == chains->end() ? nullptr : found->second;
}

std::vector<uint8_t> IssueSelfSignedCertificate(const std::string& subject,
                                                const std::string& issuer) {
  Drbg rng;
  EcKeyPair key;
  if (!rng.ok() || GenerateKeyPair(rng, &key) != 0) return {};
  const CertificateRequest request{&key, &key, subject.c_str(), issuer.c_str(), 1, false, {}};
  std::vector<uint8_t> der;
  if (WriteCertificate(request, rng, &der) != 0) return {};
  return der;
}

}  // namespace tolvane::simkey
