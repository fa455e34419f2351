#include "attestation/attestation_signature.h"

#include <mbedtls/asn1.h>
#include <mbedtls/bignum.h>
#include <mbedtls/ecdsa.h>
#include <mbedtls/ecp.h>
#include <mbedtls/md.h>

#include <algorithm>

namespace tolvane::attestation {

namespace {

constexpr size_t kPointSize = 65;

struct VerifyState {
  mbedtls_ecp_group group;
  mbedtls_ecp_point key;
  mbedtls_mpi r;
  mbedtls_mpi s;
  VerifyState() {
    mbedtls_ecp_group_init(&group);
    mbedtls_ecp_point_init(&key);
    mbedtls_mpi_init(&r);
    mbedtls_mpi_init(&s);
  }
  ~VerifyState() {
    mbedtls_mpi_free(&s);
    mbedtls_mpi_free(&r);
    mbedtls_ecp_point_free(&key);
    mbedtls_ecp_group_free(&group);
  }
  VerifyState(const VerifyState&) = delete;
  VerifyState& operator=(const VerifyState&) = delete;
};

// One DER INTEGER at `at` holding a positive value in the fewest bytes; moves `at` past it.
bool SkipMinimalInteger(std::span<const uint8_t> der, size_t& at) {
  if (at + 2 > der.size() || der[at] != MBEDTLS_ASN1_INTEGER) return false;
  const size_t length = der[at + 1];
  const size_t content = at + 2;
  if (length == 0 || length >= 0x80 || content + length > der.size()) return false;
  if ((der[content] & 0x80) != 0) return false;  // negative
  if (length > 1 && der[content] == 0x00 && (der[content + 1] & 0x80) == 0) return false;
  at = content + length;
  return true;
}

// DER, not just BER: mbedTLS's reader takes long-form lengths where the short form does and
// integers with superfluous leading zeros, so the same r and s would pass in many encodings. A
// P-256 signature takes at most 72 bytes, so every length is in short form.
bool IsStrictDer(std::span<const uint8_t> signature) {
  if (signature.size() < 2 || signature.size() - 2 >= 0x80) return false;
  if (signature[0] != (MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE)) return false;
  if (signature[1] != signature.size() - 2) return false;
  size_t at = 2;
  return SkipMinimalInteger(signature, at) && SkipMinimalInteger(signature, at) &&
         at == signature.size();
}

// SEQUENCE { INTEGER r, INTEGER s } filling the whole signature in DER. A fixed-offset reading
// would refuse valid signatures whose r or s is shorter than 32 bytes, which happens to about one
// signature in 128.
int ReadSignature(std::span<const uint8_t> signature, mbedtls_mpi* r, mbedtls_mpi* s) {
  if (!IsStrictDer(signature)) return MBEDTLS_ERR_ASN1_INVALID_DATA;
  unsigned char* p = const_cast<unsigned char*>(signature.data());
  const unsigned char* end = p + signature.size();
  size_t length = 0;
  int ret =
      mbedtls_asn1_get_tag(&p, end, &length, MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE);
  if (ret != 0) return ret;
  if (p + length != end) return MBEDTLS_ERR_ASN1_LENGTH_MISMATCH;
  ret = mbedtls_asn1_get_mpi(&p, end, r);
  if (ret != 0) return ret;
  ret = mbedtls_asn1_get_mpi(&p, end, s);
  if (ret != 0) return ret;
  return p == end ? 0 : MBEDTLS_ERR_ASN1_LENGTH_MISMATCH;
}

}  // namespace

int VerifyAttestationSignature(std::span<const uint8_t> publicKey,
                               std::span<const uint8_t> signedData,
                               std::span<const uint8_t> signature) {
  if (publicKey.size() != kPointSize) return -1;
  if (signature.empty()) return MBEDTLS_ERR_ASN1_OUT_OF_DATA;

  VerifyState state;
  int ret = ReadSignature(signature, &state.r, &state.s);
  if (ret != 0) return ret;

  uint8_t hash[32];
  ret = mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), signedData.data(),
                   signedData.size(), hash);
  if (ret != 0) return ret;

  ret = mbedtls_ecp_group_load(&state.group, MBEDTLS_ECP_DP_SECP256R1);
  if (ret != 0) return ret;
  // X and Y as given; the marker byte is ours.
  uint8_t point[kPointSize];
  point[0] = 0x04;
  std::copy(publicKey.begin() + 1, publicKey.end(), point + 1);
  ret = mbedtls_ecp_point_read_binary(&state.group, &state.key, point, sizeof point);
  if (ret != 0) return ret;
  ret = mbedtls_ecp_check_pubkey(&state.group, &state.key);
  if (ret != 0) return ret;
  return mbedtls_ecdsa_verify(&state.group, hash, sizeof hash, &state.key, &state.r, &state.s);
}

}  // namespace tolvane::attestation
