#include "simkey/attestation_ca.h"

#include <mbedtls/bignum.h>
#include <mbedtls/ecp.h>
#include <mbedtls/oid.h>
#include <mbedtls/pk.h>
#include <mbedtls/version.h>
#include <mbedtls/x509_crt.h>

#include <map>
#include <mutex>

#include "base/trace.h"

// mbedTLS 3 hides struct members behind MBEDTLS_PRIVATE; 2.28 has no such macro.
#ifndef MBEDTLS_PRIVATE
#define MBEDTLS_PRIVATE(member) member
#endif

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

class PkKey {
 public:
  PkKey() { mbedtls_pk_init(&pk_); }
  ~PkKey() { mbedtls_pk_free(&pk_); }
  mbedtls_pk_context* get() { return &pk_; }

  int Load(const EcKeyPair& key) {
    int rc = mbedtls_pk_setup(&pk_, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY));
    if (rc != 0) return rc;
    mbedtls_ecp_keypair* ec = mbedtls_pk_ec(pk_);
    rc = mbedtls_ecp_group_load(&ec->MBEDTLS_PRIVATE(grp), MBEDTLS_ECP_DP_SECP256R1);
    if (rc == 0) {
      rc = mbedtls_mpi_read_binary(&ec->MBEDTLS_PRIVATE(d), key.privateKey.data(),
                                   key.privateKey.size());
    }
    if (rc == 0) {
      rc = mbedtls_ecp_point_read_binary(&ec->MBEDTLS_PRIVATE(grp), &ec->MBEDTLS_PRIVATE(Q),
                                         key.publicKey.data(), key.publicKey.size());
    }
    return rc;
  }

 private:
  mbedtls_pk_context pk_;
};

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
  PkKey subjectKey, issuerKey;
  int rc = subjectKey.Load(*request.subjectKey);
  if (rc == 0) rc = issuerKey.Load(*request.issuerKey);
  if (rc != 0) return rc;

  mbedtls_x509write_cert crt;
  mbedtls_x509write_crt_init(&crt);
  mbedtls_x509write_crt_set_version(&crt, MBEDTLS_X509_CRT_VERSION_3);
  mbedtls_x509write_crt_set_md_alg(&crt, MBEDTLS_MD_SHA256);
  mbedtls_x509write_crt_set_subject_key(&crt, subjectKey.get());
  mbedtls_x509write_crt_set_issuer_key(&crt, issuerKey.get());

#if MBEDTLS_VERSION_NUMBER >= 0x03040000
  const unsigned char serial[] = {static_cast<unsigned char>(request.serial >> 24),
                                  static_cast<unsigned char>(request.serial >> 16),
                                  static_cast<unsigned char>(request.serial >> 8),
                                  static_cast<unsigned char>(request.serial)};
  rc =
      mbedtls_x509write_crt_set_serial_raw(&crt, const_cast<unsigned char*>(serial), sizeof serial);
#else
  mbedtls_mpi serial;
  mbedtls_mpi_init(&serial);
  rc = mbedtls_mpi_lset(&serial, static_cast<mbedtls_mpi_sint>(request.serial));
  if (rc == 0) rc = mbedtls_x509write_crt_set_serial(&crt, &serial);
  mbedtls_mpi_free(&serial);
#endif
  if (rc == 0) rc = mbedtls_x509write_crt_set_subject_name(&crt, request.subject);
  if (rc == 0) rc = mbedtls_x509write_crt_set_issuer_name(&crt, request.issuer);
  if (rc == 0) rc = mbedtls_x509write_crt_set_validity(&crt, kNotBefore, kNotAfter);
  if (rc == 0) rc = mbedtls_x509write_crt_set_basic_constraints(&crt, request.ca ? 1 : 0, -1);
  if (rc == 0 && request.ca) {
    rc = mbedtls_x509write_crt_set_key_usage(
        &crt, MBEDTLS_X509_KU_KEY_CERT_SIGN | MBEDTLS_X509_KU_CRL_SIGN);
  }
  if (rc == 0 && !request.ca) {
    rc = mbedtls_x509write_crt_set_extension(&crt, reinterpret_cast<const char*>(kTransportsOid),
                                             sizeof kTransportsOid, 0, kUsbTransport,
                                             sizeof kUsbTransport);
  }
  if (rc == 0 && !request.aaguidExtension.empty()) {
    rc = mbedtls_x509write_crt_set_extension(&crt, reinterpret_cast<const char*>(kAaguidOid),
                                             sizeof kAaguidOid, 0, request.aaguidExtension.data(),
                                             request.aaguidExtension.size());
  }
  std::vector<uint8_t> buffer(4096);
  if (rc == 0) {
    rc = mbedtls_x509write_crt_der(&crt, buffer.data(), buffer.size(), Drbg::Random, &rng);
    if (rc > 0) {
      // The DER sits at the end of the buffer.
      der->assign(buffer.end() - rc, buffer.end());
      rc = 0;
    }
  }
  mbedtls_x509write_crt_free(&crt);
  return rc;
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
  auto& chain = (*chains)[aaguid];
  if (chain == nullptr) {
    chain =
        MakeChain(*authority, aaguid, 0x5A3C0000u + static_cast<uint32_t>(chains->size()), *rng);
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
