/*
 * Wraps mbedTLS for the simulated key's cryptography: a seeded CTR-DRBG, P-256 key generation,
 * ECDH, DER-encoded ECDSA signatures, SHA-256, HMAC-SHA-256 and AES-256-CBC. Small scoped holders
 * init and free mbedTLS groups, big numbers and points on every return path. Each function that
 * needs randomness takes a Drbg and passes it to mbedTLS through the static Random callback. If
 * seeding failed, every draw from that Drbg fails.
 */
#include "simkey/sim_crypto.h"

#include <mbedtls/aes.h>
#include <mbedtls/bignum.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecdh.h>
#include <mbedtls/ecdsa.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md.h>

namespace tolvane::simkey {
namespace {

constexpr unsigned char kPersonalisation[] = "tolvane-simkey";

// Scoped mbedTLS objects.
struct Group {
  mbedtls_ecp_group grp;
  Group() { mbedtls_ecp_group_init(&grp); }
  ~Group() { mbedtls_ecp_group_free(&grp); }
  int Load() { return mbedtls_ecp_group_load(&grp, MBEDTLS_ECP_DP_SECP256R1); }
};
struct Mpi {
  mbedtls_mpi v;
  Mpi() { mbedtls_mpi_init(&v); }
  ~Mpi() { mbedtls_mpi_free(&v); }
};
struct Point {
  mbedtls_ecp_point p;
  Point() { mbedtls_ecp_point_init(&p); }
  ~Point() { mbedtls_ecp_point_free(&p); }
};

// DER INTEGER of an unsigned 32-byte value: leading zero bytes dropped, one zero byte added back
// when the first remaining byte has its top bit set. So r and s take 1 to 33 bytes, as real keys
// send them.
void AppendDerInteger(const std::array<uint8_t, 32>& value, std::vector<uint8_t>* der) {
  size_t first = 0;
  while (first + 1 < value.size() && value[first] == 0) ++first;
  // E.g. 00 00 9A ...: first is 2, padding is needed, and the length byte is 32 - 2 + 1 = 31.
  // Because the loop stops at the last byte, an all-zero value encodes as 02 01 00.
  const bool pad = (value[first] & 0x80) != 0;
  der->push_back(0x02);
  der->push_back(static_cast<uint8_t>(value.size() - first + (pad ? 1 : 0)));
  if (pad) der->push_back(0x00);
  der->insert(der->end(), value.begin() + static_cast<std::ptrdiff_t>(first), value.end());
}

}  // namespace

struct Drbg::State {
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
};

// seeded_ records whether seeding from the entropy source worked; the constructor itself reports
// no failure.
Drbg::Drbg() : state_(std::make_unique<State>()) {
  mbedtls_entropy_init(&state_->entropy);
  mbedtls_ctr_drbg_init(&state_->drbg);
  // The length passed leaves out the string's terminating zero byte.
  seeded_ = mbedtls_ctr_drbg_seed(&state_->drbg, mbedtls_entropy_func, &state_->entropy,
                                  kPersonalisation, sizeof kPersonalisation - 1) == 0;
}

Drbg::~Drbg() {
  mbedtls_ctr_drbg_free(&state_->drbg);
  mbedtls_entropy_free(&state_->entropy);
}

bool Drbg::Fill(std::span<uint8_t> out) {
  return seeded_ && mbedtls_ctr_drbg_random(&state_->drbg, out.data(), out.size()) == 0;
}

// A callback in mbedTLS's f_rng form: `self` is the Drbg passed as the context pointer.
int Drbg::Random(void* self, unsigned char* out, size_t length) {
  Drbg* drbg = static_cast<Drbg*>(self);
  if (!drbg->seeded_) return MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED;
  return mbedtls_ctr_drbg_random(&drbg->state_->drbg, out, length);
}

int GenerateKeyPair(Drbg& rng, EcKeyPair* key) {
  Group group;
  Mpi d;
  Point q;
  int rc = group.Load();
  if (rc == 0) rc = mbedtls_ecp_gen_keypair(&group.grp, &d.v, &q.p, Drbg::Random, &rng);
  // privateKey is sized before writing, so the scalar fills exactly kP256ScalarSize bytes,
  // big-endian with leading zeros.
  key->privateKey.Reset(kP256ScalarSize);
  if (rc == 0) rc = mbedtls_mpi_write_binary(&d.v, key->privateKey.data(), kP256ScalarSize);
  size_t written = 0;
  if (rc == 0) {
    // Uncompressed form: 0x04, then x and y. The write fails with an error if publicKey is too
    // small.
    rc = mbedtls_ecp_point_write_binary(&group.grp, &q.p, MBEDTLS_ECP_PF_UNCOMPRESSED, &written,
                                        key->publicKey.data(), key->publicKey.size());
  }
  return rc;
}

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> data) {
  std::array<uint8_t, 32> digest{};
  mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), data.data(), data.size(), digest.data());
  return digest;
}

std::array<uint8_t, 32> HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  std::array<uint8_t, 32> mac{};
  mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), key.data(), key.size(), data.data(),
                  data.size(), mac.data());
  return mac;
}

bool AesCbc(bool encrypt, std::span<const uint8_t> key, std::span<const uint8_t> in,
            std::span<uint8_t> out) {
  // Only AES-256 on whole 16-byte blocks is done: no padding is added or removed, and the IV is
  // always zero.
  if (key.size() != 32 || in.size() % 16 != 0 || out.size() < in.size()) return false;
  mbedtls_aes_context aes;
  mbedtls_aes_init(&aes);
  unsigned char iv[16] = {};
  int rc = encrypt ? mbedtls_aes_setkey_enc(&aes, key.data(), 256)
                   : mbedtls_aes_setkey_dec(&aes, key.data(), 256);
  if (rc == 0) {
    rc = mbedtls_aes_crypt_cbc(&aes, encrypt ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT, in.size(),
                               iv, in.data(), out.data());
  }
  mbedtls_aes_free(&aes);
  return rc == 0;
}

int EcdhSharedX(const EcKeyPair& own, std::span<const uint8_t> peerX,
                std::span<const uint8_t> peerY, Drbg& rng, base::SecureBuffer* sharedX) {
  if (peerX.size() != 32 || peerY.size() != 32 || own.privateKey.size() != kP256ScalarSize) {
    return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  }
  uint8_t encoded[kP256PointSize];
  // Rebuilds the peer's uncompressed point from x and y so mbedTLS can read it.
  encoded[0] = 0x04;
  std::copy(peerX.begin(), peerX.end(), encoded + 1);
  std::copy(peerY.begin(), peerY.end(), encoded + 33);
  Group group;
  Mpi d, z;
  Point peer;
  int rc = group.Load();
  if (rc == 0) rc = mbedtls_mpi_read_binary(&d.v, own.privateKey.data(), own.privateKey.size());
  if (rc == 0) rc = mbedtls_ecp_point_read_binary(&group.grp, &peer.p, encoded, sizeof encoded);
  // Rejects a peer point that is not on the curve before it is multiplied.
  if (rc == 0) rc = mbedtls_ecp_check_pubkey(&group.grp, &peer.p);
  if (rc == 0)
    rc = mbedtls_ecdh_compute_shared(&group.grp, &z.v, &peer.p, &d.v, Drbg::Random, &rng);
  sharedX->Reset(32);
  if (rc == 0) rc = mbedtls_mpi_write_binary(&z.v, sharedX->data(), 32);
  // On any failure sharedX is wiped rather than left partly written.
  if (rc != 0) sharedX->Wipe();
  return rc;
}

int SignEcdsaDer(const EcKeyPair& key, std::span<const uint8_t> message, Drbg& rng,
                 std::vector<uint8_t>* der) {
  // ECDSA signs the SHA-256 of `message`, not the message itself.
  const std::array<uint8_t, 32> hash = Sha256(message);
  Group group;
  Mpi d;
  int rc = group.Load();
  if (rc == 0) rc = mbedtls_mpi_read_binary(&d.v, key.privateKey.data(), key.privateKey.size());
  if (rc == 0) {
    Mpi r, s;
    rc = mbedtls_ecdsa_sign(&group.grp, &r.v, &s.v, &d.v, hash.data(), hash.size(), Drbg::Random,
                            &rng);
    if (rc != 0) return rc;
    std::array<uint8_t, 32> rBytes{}, sBytes{};
    // r and s are written as fixed 32-byte big-endian values, leading zeros included, for
    // AppendDerInteger to trim.
    mbedtls_mpi_write_binary(&r.v, rBytes.data(), rBytes.size());
    mbedtls_mpi_write_binary(&s.v, sBytes.data(), sBytes.size());
    std::vector<uint8_t> body;
    AppendDerInteger(rBytes, &body);
    AppendDerInteger(sBytes, &body);
    // A single length byte is enough: each INTEGER takes at most 35 bytes, so the body is at most
    // 70.
    der->assign({0x30, static_cast<uint8_t>(body.size())});
    der->insert(der->end(), body.begin(), body.end());
    return 0;
  }
  return rc;
}

}  // namespace tolvane::simkey
