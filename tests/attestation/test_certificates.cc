/*
 * Builds P-256 test keys, ECDSA signatures and DER X.509 certificates with mbedTLS for the
 * attestation tests. One process-wide CTR-DRBG, seeded on first use, feeds key generation, signing
 * and certificate writing. SignRaw hashes with SHA-256 and returns r and s as minimal INTEGER
 * contents, which Sign and SignWithRLength wrap with DerSignature. MakeCertificate turns a
 * CertificateRecipe into DER, and any mbedTLS failure along the way aborts the process rather than
 * returning an error.
 */
#include "attestation/test_certificates.h"

#include <mbedtls/asn1write.h>
#include <mbedtls/bignum.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecdsa.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md.h>
#include <mbedtls/x509_crt.h>

#include <cstdlib>

#include "crypto/mbedtls_compat.h"

namespace tolvane::attestation::testing {

namespace {

// One random generator for all test keys and signatures.
struct Random {
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  Random() {
    mbedtls_entropy_init(&entropy);
    mbedtls_ctr_drbg_init(&drbg);
    // A failed seed ends the process, so every caller of Drbg gets a seeded generator.
    if (mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0) != 0) abort();
  }
};

mbedtls_ctr_drbg_context* Drbg() {
  // Built on the first call only; the language makes this initialisation thread-safe.
  static Random random;
  return &random.drbg;
}

Bytes MinimalInteger(const mbedtls_mpi& value) {
  Bytes bytes(mbedtls_mpi_size(&value));
  mbedtls_mpi_write_binary(&value, bytes.data(), bytes.size());
  // A DER INTEGER is signed, so a value whose top bit is set gets a leading 00: r starting 9A
  // becomes 00 9A and 33 bytes instead of 32. Zero has mbedtls_mpi_size 0 and becomes the single
  // byte 00.
  if (bytes.empty() || (bytes[0] & 0x80) != 0) bytes.insert(bytes.begin(), 0x00);
  return bytes;
}

// Lengths are one-byte DER short form, which holds while 4 + r + s stays under 128. For example, r
// of 33 and s of 32 give 30 45 02 21 … 02 20 ….
Bytes DerSignature(const Bytes& r, const Bytes& s) {
  Bytes der{0x30, static_cast<uint8_t>(4 + r.size() + s.size()), 0x02,
            static_cast<uint8_t>(r.size())};
  der.insert(der.end(), r.begin(), r.end());
  der.push_back(0x02);
  der.push_back(static_cast<uint8_t>(s.size()));
  der.insert(der.end(), s.begin(), s.end());
  return der;
}

// r and s as minimal INTEGER contents.
std::pair<Bytes, Bytes> SignRaw(const mbedtls_pk_context& pk, std::span<const uint8_t> data) {
  uint8_t hash[32];
  // ECDSA signs this 32-byte digest, so a verifier must hash exactly the same bytes.
  mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), data.data(), data.size(), hash);
  mbedtls_ecp_keypair* key = mbedtls_pk_ec(pk);
  mbedtls_mpi r;
  mbedtls_mpi s;
  mbedtls_mpi_init(&r);
  mbedtls_mpi_init(&s);
  // The nonce comes from the shared DRBG, so each call on the same data gives a different r and s;
  // SignWithRLength relies on that.
  if (mbedtls_ecdsa_sign(&key->MBEDTLS_PRIVATE(grp), &r, &s, &key->MBEDTLS_PRIVATE(d), hash,
                         sizeof hash, mbedtls_ctr_drbg_random, Drbg()) != 0) {
    abort();
  }
  std::pair<Bytes, Bytes> result{MinimalInteger(r), MinimalInteger(s)};
  mbedtls_mpi_free(&s);
  mbedtls_mpi_free(&r);
  return result;
}

}  // namespace

TestKey::TestKey() {
  mbedtls_pk_init(&pk_);
  // The context is set up as an EC key, then filled with a fresh P-256 pair; either failure
  // aborts.
  if (mbedtls_pk_setup(&pk_, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)) != 0 ||
      mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(pk_), mbedtls_ctr_drbg_random,
                          Drbg()) != 0) {
    abort();
  }
}

TestKey::~TestKey() {
  mbedtls_pk_free(&pk_);
}

Bytes TestKey::PublicPoint() const {
  const mbedtls_ecp_keypair* key = mbedtls_pk_ec(pk_);
  // 65 bytes is the uncompressed P-256 size: 04, then 32 bytes of X and 32 of Y. The resize keeps
  // only what was written.
  Bytes point(65);
  size_t length = 0;
  mbedtls_ecp_point_write_binary(&key->MBEDTLS_PRIVATE(grp), &key->MBEDTLS_PRIVATE(Q),
                                 MBEDTLS_ECP_PF_UNCOMPRESSED, &length, point.data(), point.size());
  point.resize(length);
  return point;
}

Bytes TestKey::Sign(std::span<const uint8_t> data) const {
  const auto [r, s] = SignRaw(pk_, data);
  return DerSignature(r, s);
}

Bytes TestKey::SignWithRLength(std::span<const uint8_t> data, size_t rLength) const {
  // 33 bytes: about one signature in two; 32: one in two; 31: about one in 512.
  for (int attempt = 0; attempt < 20000; ++attempt) {
    const auto [r, s] = SignRaw(pk_, data);
    if (r.size() == rLength) return DerSignature(r, s);
  }
  // After 20000 signatures without the wanted length, the result is empty.
  return {};
}

Bytes MakeCertificate(const CertificateRecipe& recipe, TestKey& subjectKey, TestKey& issuerKey) {
  mbedtls_x509write_cert writer;
  mbedtls_x509write_crt_init(&writer);
  // The recipe counts versions from 1 and mbedTLS from 0, so version 3 is written as 2.
  mbedtls_x509write_crt_set_version(&writer, recipe.version - 1);
  mbedtls_x509write_crt_set_md_alg(&writer, MBEDTLS_MD_SHA256);
  mbedtls_x509write_crt_set_subject_key(&writer, subjectKey.pk());
  mbedtls_x509write_crt_set_issuer_key(&writer, issuerKey.pk());
  // This is the room for the whole certificate. A larger one makes the DER write fail, and the
  // process then aborts.
  Bytes der(4096);
  int ret = 0;
  // The string subject is parsed only when no raw attributes are given; otherwise ret stays 0
  // here.
  if (recipe.subjectAttributes.empty()) {
    ret = mbedtls_x509write_crt_set_subject_name(&writer, recipe.subject.c_str());
  }
  // Each new entry goes to the head of the list, and the writer emits the head last: the DER
  // keeps the order of the recipe.
  for (const NameAttribute& attribute : recipe.subjectAttributes) {
    mbedtls_asn1_named_data* entry = mbedtls_asn1_store_named_data(
        &writer.MBEDTLS_PRIVATE(subject), attribute.oidDer.data(), attribute.oidDer.size(),
        reinterpret_cast<const unsigned char*>(attribute.value.data()), attribute.value.size());
    if (entry == nullptr) abort();
    // This replaces the stored value's tag, so the attribute's own string type reaches the DER.
    entry->val.tag = attribute.tag;
  }
  if (ret == 0) ret = mbedtls_x509write_crt_set_issuer_name(&writer, recipe.issuer.c_str());
  if (ret == 0) {
    ret = mbedtls_x509write_crt_set_validity(&writer, recipe.notBefore.c_str(),
                                             recipe.notAfter.c_str());
  }
  if (ret == 0) {
#if MBEDTLS_VERSION_NUMBER >= 0x03040000
    ret = mbedtls_x509write_crt_set_serial_raw(&writer, const_cast<uint8_t*>(recipe.serial.data()),
                                               recipe.serial.size());
#else
    mbedtls_mpi serial;
    mbedtls_mpi_init(&serial);
    ret = mbedtls_mpi_read_binary(&serial, recipe.serial.data(), recipe.serial.size());
    if (ret == 0) ret = mbedtls_x509write_crt_set_serial(&writer, &serial);
    mbedtls_mpi_free(&serial);
#endif
  }
  for (const Extension& extension : recipe.extensions) {
    // The first failing step skips the rest, and its error code reaches the abort below.
    if (ret != 0) break;
    ret = mbedtls_x509write_crt_set_extension(&writer, extension.oidDer.data(),
                                              extension.oidDer.size(), extension.critical ? 1 : 0,
                                              extension.value.data(), extension.value.size());
  }
  if (ret == 0) {
    // The DER is written at the end of the buffer.
    ret =
        mbedtls_x509write_crt_der(&writer, der.data(), der.size(), mbedtls_ctr_drbg_random, Drbg());
  }
  mbedtls_x509write_crt_free(&writer);
  // The write returns the number of bytes written, so zero or a negative error code ends the
  // process.
  if (ret <= 0) abort();
  return Bytes(der.end() - ret, der.end());
}

Bytes AaguidExtensionValue(std::span<const uint8_t> aaguid) {
  // The length byte is the span size in DER short form.
  Bytes value{0x04, static_cast<uint8_t>(aaguid.size())};
  value.insert(value.end(), aaguid.begin(), aaguid.end());
  return value;
}

}  // namespace tolvane::attestation::testing
