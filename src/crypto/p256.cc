#include "crypto/p256.h"

#include <mbedtls/asn1.h>
#include <mbedtls/bignum.h>
#include <mbedtls/ecdh.h>
#include <mbedtls/ecdsa.h>
#include <mbedtls/ecp.h>

#include <algorithm>

#include "crypto/digest.h"
#include "crypto/mbedtls_scoped.h"

namespace tolvane::crypto {

namespace {

// Scoped mbedTLS objects, freed (and so zeroised) on every way out.
using Group = MbedtlsScoped<mbedtls_ecp_group, mbedtls_ecp_group_init, mbedtls_ecp_group_free>;
using Mpi = MbedtlsScoped<mbedtls_mpi, mbedtls_mpi_init, mbedtls_mpi_free>;
using Point = MbedtlsScoped<mbedtls_ecp_point, mbedtls_ecp_point_init, mbedtls_ecp_point_free>;

int LoadP256(Group& group) {
  return mbedtls_ecp_group_load(group.get(), MBEDTLS_ECP_DP_SECP256R1);
}

// DER INTEGER of an unsigned 32-byte value: leading zero bytes dropped, one zero byte added back
// when the first remaining byte has its top bit set. So r and s take 1 to 33 bytes.
void AppendDerInteger(const std::array<uint8_t, kP256ScalarSize>& value,
                      std::vector<uint8_t>* der) {
  size_t first = 0;
  while (first + 1 < value.size() && value[first] == 0) ++first;
  const bool pad = (value[first] & 0x80) != 0;
  der->push_back(MBEDTLS_ASN1_INTEGER);
  der->push_back(static_cast<uint8_t>(value.size() - first + (pad ? 1 : 0)));
  if (pad) der->push_back(0x00);
  der->insert(der->end(), value.begin() + static_cast<std::ptrdiff_t>(first), value.end());
}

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

int GenerateKeyPair(Drbg& rng, EcKeyPair* key) {
  Group group;
  Mpi d;
  Point q;
  int ret = LoadP256(group);
  if (ret == 0) ret = mbedtls_ecp_gen_keypair(group.get(), d.get(), q.get(), Drbg::Random, &rng);
  key->privateKey.Reset(kP256ScalarSize);
  if (ret == 0) ret = mbedtls_mpi_write_binary(d.get(), key->privateKey.data(), kP256ScalarSize);
  size_t written = 0;
  if (ret == 0) {
    ret = mbedtls_ecp_point_write_binary(group.get(), q.get(), MBEDTLS_ECP_PF_UNCOMPRESSED,
                                         &written, key->publicKey.data(), key->publicKey.size());
  }
  if (ret == 0 && written != kP256PointSize) ret = MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  if (ret != 0) key->privateKey.Wipe();
  return ret;
}

int EcdhSharedX(const EcKeyPair& own, std::span<const uint8_t> peerX,
                std::span<const uint8_t> peerY, Drbg& rng, base::SecureBuffer* sharedX) {
  sharedX->Wipe();
  if (peerX.size() != kP256CoordinateSize || peerY.size() != kP256CoordinateSize ||
      own.privateKey.size() != kP256ScalarSize) {
    return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  }
  uint8_t encoded[kP256PointSize];
  encoded[0] = 0x04;
  std::copy(peerX.begin(), peerX.end(), encoded + 1);
  std::copy(peerY.begin(), peerY.end(), encoded + 1 + kP256CoordinateSize);
  Group group;
  Mpi d;
  Mpi z;
  Point peer;
  int ret = LoadP256(group);
  if (ret == 0)
    ret = mbedtls_mpi_read_binary(d.get(), own.privateKey.data(), own.privateKey.size());
  if (ret == 0)
    ret = mbedtls_ecp_point_read_binary(group.get(), peer.get(), encoded, sizeof encoded);
  if (ret == 0) ret = mbedtls_ecp_check_pubkey(group.get(), peer.get());
  if (ret == 0) {
    ret =
        mbedtls_ecdh_compute_shared(group.get(), z.get(), peer.get(), d.get(), Drbg::Random, &rng);
  }
  if (ret == 0) {
    sharedX->Reset(kP256CoordinateSize);
    ret = mbedtls_mpi_write_binary(z.get(), sharedX->data(), sharedX->size());
  }
  if (ret != 0) sharedX->Wipe();
  return ret;
}

int SignEcdsaDer(const EcKeyPair& key, std::span<const uint8_t> message, Drbg& rng,
                 std::vector<uint8_t>* der) {
  const std::array<uint8_t, kSha256Size> hash = Sha256(message);
  Group group;
  Mpi d;
  Mpi r;
  Mpi s;
  int ret = LoadP256(group);
  if (ret == 0)
    ret = mbedtls_mpi_read_binary(d.get(), key.privateKey.data(), key.privateKey.size());
  if (ret == 0) {
    ret = mbedtls_ecdsa_sign(group.get(), r.get(), s.get(), d.get(), hash.data(), hash.size(),
                             Drbg::Random, &rng);
  }
  std::array<uint8_t, kP256ScalarSize> rBytes{};
  std::array<uint8_t, kP256ScalarSize> sBytes{};
  if (ret == 0) ret = mbedtls_mpi_write_binary(r.get(), rBytes.data(), rBytes.size());
  if (ret == 0) ret = mbedtls_mpi_write_binary(s.get(), sBytes.data(), sBytes.size());
  if (ret != 0) return ret;
  std::vector<uint8_t> body;
  AppendDerInteger(rBytes, &body);
  AppendDerInteger(sBytes, &body);
  der->assign(
      {MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE, static_cast<uint8_t>(body.size())});
  der->insert(der->end(), body.begin(), body.end());
  return 0;
}

int VerifyEcdsaDer(std::span<const uint8_t> publicKey, std::span<const uint8_t> message,
                   std::span<const uint8_t> signature) {
  if (signature.empty()) return MBEDTLS_ERR_ASN1_OUT_OF_DATA;
  Mpi r;
  Mpi s;
  int ret = ReadSignature(signature, r.get(), s.get());
  if (ret != 0) return ret;

  std::array<uint8_t, kSha256Size> hash{};
  ret = Sha256(message, hash);
  if (ret != 0) return ret;

  Group group;
  Point key;
  ret = LoadP256(group);
  if (ret != 0) return ret;
  ret = mbedtls_ecp_point_read_binary(group.get(), key.get(), publicKey.data(), publicKey.size());
  if (ret != 0) return ret;
  ret = mbedtls_ecp_check_pubkey(group.get(), key.get());
  if (ret != 0) return ret;
  return mbedtls_ecdsa_verify(group.get(), hash.data(), hash.size(), key.get(), r.get(), s.get());
}

}  // namespace tolvane::crypto
