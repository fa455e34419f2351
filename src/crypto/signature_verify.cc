/*
 * Verifies a JWS signature with the public key of a DER certificate. The certificate is parsed
 * into a scoped mbedTLS context and the message is hashed with SHA-256. ES256 then goes to
 * VerifyEs256, which requires an EC key on P-256 and reads the signature as two fixed 32-byte
 * halves. Any other algorithm value is checked as RS256 by mbedtls_pk_verify and requires an RSA
 * key.
 */
#include "crypto/signature_verify.h"

#include <mbedtls/bignum.h>
#include <mbedtls/ecdsa.h>
#include <mbedtls/ecp.h>
#include <mbedtls/md.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include <array>

#include "crypto/digest.h"
#include "crypto/mbedtls_compat.h"
#include "crypto/mbedtls_scoped.h"

namespace tolvane::crypto {

namespace {

constexpr size_t kEs256Half = 32;

using X509Certificate =
    MbedtlsScoped<mbedtls_x509_crt, mbedtls_x509_crt_init, mbedtls_x509_crt_free>;
using Mpi = MbedtlsScoped<mbedtls_mpi, mbedtls_mpi_init, mbedtls_mpi_free>;

int VerifyEs256(mbedtls_pk_context& pk, std::span<const uint8_t> hash,
                std::span<const uint8_t> signature) {
  // mbedtls_pk_ec can return the EC key pair for either pk type, so both are accepted; any other
  // type is refused before that call.
  if (mbedtls_pk_get_type(&pk) != MBEDTLS_PK_ECKEY &&
      mbedtls_pk_get_type(&pk) != MBEDTLS_PK_ECDSA) {
    return MBEDTLS_ERR_PK_TYPE_MISMATCH;
  }
  // Points into the certificate's pk context, so it stays valid only while the certificate in
  // VerifyWithCertificateKey is alive.
  mbedtls_ecp_keypair* ec = mbedtls_pk_ec(pk);
  if (ec->MBEDTLS_PRIVATE(grp).id != MBEDTLS_ECP_DP_SECP256R1) return MBEDTLS_ERR_PK_TYPE_MISMATCH;
  // r || s of fixed width: a DER reader must not see it, and a length other than 64 is no ES256.
  if (signature.size() != 2 * kEs256Half) return MBEDTLS_ERR_ECP_VERIFY_FAILED;
  Mpi r;
  Mpi s;
  // Each half is read as a 32-byte big-endian unsigned integer.
  int ret = mbedtls_mpi_read_binary(r.get(), signature.data(), kEs256Half);
  if (ret == 0) ret = mbedtls_mpi_read_binary(s.get(), signature.data() + kEs256Half, kEs256Half);
  if (ret != 0) return ret;
  // Checks against the certificate's own group and public point Q, reached through MBEDTLS_PRIVATE
  // so the code builds with both mbedTLS 2.28 and 3.x.
  return mbedtls_ecdsa_verify(&ec->MBEDTLS_PRIVATE(grp), hash.data(), hash.size(),
                              &ec->MBEDTLS_PRIVATE(Q), r.get(), s.get());
}

}  // namespace

int VerifyWithCertificateKey(std::span<const uint8_t> certificateDer, JwsAlgorithm algorithm,
                             std::span<const uint8_t> message, std::span<const uint8_t> signature) {
  X509Certificate cert;
  int ret = mbedtls_x509_crt_parse_der(cert.get(), certificateDer.data(), certificateDer.size());
  if (ret != 0) return ret;
  std::array<uint8_t, kSha256Size> hash{};
  ret = Sha256(message, hash);
  if (ret != 0) return ret;
  mbedtls_pk_context& pk = cert.get()->pk;
  // Only kEs256 takes this branch; every other value of algorithm is handled as RS256 below.
  if (algorithm == JwsAlgorithm::kEs256) return VerifyEs256(pk, hash, signature);
  if (mbedtls_pk_get_type(&pk) != MBEDTLS_PK_RSA) return MBEDTLS_ERR_PK_TYPE_MISMATCH;
  // mbedtls_pk_verify on an RSA key is PKCS#1 v1.5; it also refuses a signature whose length is
  // not the modulus's.
  return mbedtls_pk_verify(&pk, MBEDTLS_MD_SHA256, hash.data(), hash.size(), signature.data(),
                           signature.size());
}

}  // namespace tolvane::crypto
