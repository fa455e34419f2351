/*
 * Builds a DER X.509 v3 certificate for a P-256 public key, signed with an issuer's P-256 key
 * pair, through mbedTLS's certificate writer. WriteCertificate loads the subject's point and the
 * issuer's point and scalar into two PkKey wrappers, fills the writer from the CertificateRequest,
 * then has mbedTLS encode and sign into a fixed buffer with randomness from the Drbg. The writer
 * holds the key contexts by pointer, so both keys are declared before it and outlive the encoding.
 */
#include "crypto/x509_write.h"

#include <mbedtls/bignum.h>
#include <mbedtls/ecp.h>
#include <mbedtls/pk.h>
#include <mbedtls/version.h>
#include <mbedtls/x509_crt.h>

#include "crypto/mbedtls_compat.h"
#include "crypto/mbedtls_scoped.h"

namespace tolvane::crypto {

namespace {

// Room for one certificate; the writer fills it from the end.
constexpr size_t kCertificateCapacity = 4096;

// A P-256 key as mbedTLS's writer takes it; an issuer's scalar is zeroised with the context.
class PkKey {
 public:
  mbedtls_pk_context* get() { return pk_.get(); }

  // The public point alone, enough for a subject.
  int LoadPublic(std::span<const uint8_t> point) {
    // The context becomes a bare EC key before the curve is loaded; the point is then decoded on
    // P-256, and mbedTLS's error is returned if it does not decode.
    int ret = mbedtls_pk_setup(pk_.get(), mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY));
    if (ret != 0) return ret;
    mbedtls_ecp_keypair* ec = mbedtls_pk_ec(*pk_.get());
    ret = mbedtls_ecp_group_load(&ec->MBEDTLS_PRIVATE(grp), MBEDTLS_ECP_DP_SECP256R1);
    if (ret != 0) return ret;
    return mbedtls_ecp_point_read_binary(&ec->MBEDTLS_PRIVATE(grp), &ec->MBEDTLS_PRIVATE(Q),
                                         point.data(), point.size());
  }

  // The point and the scalar, for a signer.
  int LoadPair(const EcKeyPair& key) {
    const int ret = LoadPublic(key.publicKey);
    if (ret != 0) return ret;
    // The scalar is read as a big-endian unsigned integer only after the public point has loaded.
    return mbedtls_mpi_read_binary(&mbedtls_pk_ec(*pk_.get())->MBEDTLS_PRIVATE(d),
                                   key.privateKey.data(), key.privateKey.size());
  }

 private:
  MbedtlsScoped<mbedtls_pk_context, mbedtls_pk_init, mbedtls_pk_free> pk_;
};

using CertificateWriter =
    MbedtlsScoped<mbedtls_x509write_cert, mbedtls_x509write_crt_init, mbedtls_x509write_crt_free>;

// Newer mbedTLS takes the serial bytes as they are; older releases take an MPI, so the bytes are
// first read as a big-endian unsigned integer.
int SetSerial(mbedtls_x509write_cert* crt, const std::vector<uint8_t>& serial) {
#if MBEDTLS_VERSION_NUMBER >= 0x03040000
  return mbedtls_x509write_crt_set_serial_raw(crt, const_cast<unsigned char*>(serial.data()),
                                              serial.size());
#else
  MbedtlsScoped<mbedtls_mpi, mbedtls_mpi_init, mbedtls_mpi_free> value;
  int ret = mbedtls_mpi_read_binary(value.get(), serial.data(), serial.size());
  if (ret == 0) ret = mbedtls_x509write_crt_set_serial(crt, value.get());
  return ret;
#endif
}

}  // namespace

int WriteCertificate(const CertificateRequest& request, std::span<const uint8_t> subjectPublicKey,
                     const EcKeyPair& issuerKey, Drbg& rng, std::vector<uint8_t>* der) {
  PkKey subject;
  PkKey issuer;
  int ret = subject.LoadPublic(subjectPublicKey);
  // The issuer is loaded only if the subject loaded, and the first error is returned.
  if (ret == 0) ret = issuer.LoadPair(issuerKey);
  if (ret != 0) return ret;

  CertificateWriter writer;
  mbedtls_x509write_cert* crt = writer.get();
  mbedtls_x509write_crt_set_version(crt, MBEDTLS_X509_CRT_VERSION_3);
  mbedtls_x509write_crt_set_md_alg(crt, MBEDTLS_MD_SHA256);
  mbedtls_x509write_crt_set_subject_key(crt, subject.get());
  mbedtls_x509write_crt_set_issuer_key(crt, issuer.get());

  // Each setter runs only while every earlier one succeeded, so the first mbedTLS error is the one
  // returned.
  ret = SetSerial(crt, request.serial);
  if (ret == 0) ret = mbedtls_x509write_crt_set_subject_name(crt, request.subject.c_str());
  if (ret == 0) ret = mbedtls_x509write_crt_set_issuer_name(crt, request.issuer.c_str());
  if (ret == 0) {
    ret = mbedtls_x509write_crt_set_validity(crt, request.notBefore.c_str(),
                                             request.notAfter.c_str());
  }
  // A path length of -1 leaves pathLenConstraint out; the extension is written for end entities
  // too, with cA false.
  if (ret == 0) ret = mbedtls_x509write_crt_set_basic_constraints(crt, request.ca ? 1 : 0, -1);
  if (ret == 0 && request.ca) {
    ret = mbedtls_x509write_crt_set_key_usage(
        crt, MBEDTLS_X509_KU_KEY_CERT_SIGN | MBEDTLS_X509_KU_CRL_SIGN);
  }
  // The OID is handed over as its DER content bytes.
  for (const CertificateExtension& extension : request.extensions) {
    if (ret != 0) break;
    ret = mbedtls_x509write_crt_set_extension(
        crt, reinterpret_cast<const char*>(extension.oid.data()), extension.oid.size(),
        extension.critical ? 1 : 0, extension.value.data(), extension.value.size());
  }
  if (ret != 0) return ret;

  // mbedTLS writes backwards from the buffer's end and returns the byte count: a 500-byte
  // certificate fills the last 500 of the 4096 bytes. A certificate that does not fit gives a
  // negative error.
  std::vector<uint8_t> buffer(kCertificateCapacity);
  ret = mbedtls_x509write_crt_der(crt, buffer.data(), buffer.size(), Drbg::Random, &rng);
  // A negative result is an mbedTLS error, and `der` is not touched.
  if (ret < 0) return ret;
  // The DER sits at the end of the buffer.
  if (ret > 0) der->assign(buffer.end() - ret, buffer.end());
  return 0;
}

}  // namespace tolvane::crypto
