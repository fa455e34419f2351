/*
 * Drives the host side of PIN protocol one against a SimHost channel and returns the PIN token.
 * GetPinToken makes two exchanges: the first fetches the key's P-256 agreement key, and the second
 * sends a fresh platform key with the encrypted PIN hash. The shared secret is SHA-256 of the ECDH
 * x-coordinate, and it is used as the AES-256-CBC key with a zero IV in both directions. PinAuth
 * then uses the decrypted token to key an HMAC over a client data hash.
 */
#pragma once

// The host half of PIN protocol one, written straight against mbedTLS so that it checks the
// simulated key's arithmetic instead of sharing it.

#include <mbedtls/aes.h>
#include <mbedtls/bignum.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecdh.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md.h>

#include <array>
#include <string_view>
#include <vector>

#include "cbor/cbor_reader.h"
#include "simkey/sim_host.h"

namespace tolvane::simkey::testing {

// Uses mbedTLS's generic message-digest call, so `out` is always the full 32-byte digest.
inline std::array<uint8_t, 32> TestSha256(const uint8_t* data, size_t length) {
  std::array<uint8_t, 32> out{};
  mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), data, length, out.data());
  return out;
}

// Runs CBC with a zero IV that is fresh on every call, because mbedTLS advances `iv` in place.
// `length` must be a multiple of 16.
inline void TestAesCbc(int mode, const uint8_t* key, const uint8_t* in, size_t length,
                       uint8_t* out) {
  mbedtls_aes_context aes;
  mbedtls_aes_init(&aes);
  if (mode == MBEDTLS_AES_ENCRYPT) {
    mbedtls_aes_setkey_enc(&aes, key, 256);
  } else {
    mbedtls_aes_setkey_dec(&aes, key, 256);
  }
  unsigned char iv[16] = {};
  mbedtls_aes_crypt_cbc(&aes, mode, length, iv, in, out);
  mbedtls_aes_free(&aes);
}

// `status` stays 0xFF when no answer arrived. This code sets 0xFE for an answer it cannot parse
// and 0xFD for a local mbedTLS failure. `token` and `encryptedToken` are filled only on full
// success.
struct PinResult {
  uint8_t status = 0xFF;  // CTAP status of the last command sent
  std::vector<uint8_t> token;
  std::vector<uint8_t> encryptedToken;
};

// getKeyAgreement, then getPINToken with `pin`; the token decrypted with the shared secret.
inline PinResult GetPinToken(SimHost& host, const Channel& channel, std::string_view pin) {
  PinResult result;
  const std::vector<uint8_t> keyAgreement{0x06, 0xA2, 0x01, 0x01, 0x02, 0x02};
  std::optional<HostMessage> answer = host.Exchange(channel, 0x90, keyAgreement);
  if (!answer || answer->payload.empty()) return result;
  // The first payload byte is the CTAP status, and the CBOR map follows it, so the view starts one
  // byte in.
  result.status = answer->payload[0];
  if (result.status != 0) return result;
  const cbor::CborView map(answer->payload.data() + 1,
                           static_cast<uint32_t>(answer->payload.size() - 1));
  // Key 1 holds a COSE key, whose -2 and -3 entries must each be 32-byte coordinates.
  const cbor::CborView cose = cbor::FindByIntKey(map, 1);
  const uint8_t *x = nullptr, *y = nullptr;
  uint32_t xLength = 0, yLength = 0;
  if (!cbor::GetByteString(cbor::FindByIntKey(cose, -2), &x, &xLength) ||
      !cbor::GetByteString(cbor::FindByIntKey(cose, -3), &y, &yLength) || xLength != 32 ||
      yLength != 32) {
    result.status = 0xFE;
    return result;
  }

  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  mbedtls_ecp_group group;
  mbedtls_mpi d, z;
  mbedtls_ecp_point q, peer;
  mbedtls_entropy_init(&entropy);
  mbedtls_ctr_drbg_init(&drbg);
  mbedtls_ecp_group_init(&group);
  mbedtls_mpi_init(&d);
  mbedtls_mpi_init(&z);
  mbedtls_ecp_point_init(&q);
  mbedtls_ecp_point_init(&peer);
  // Builds the peer point in SEC1 uncompressed form, 0x04 followed by X then Y, which is what
  // mbedtls_ecp_point_read_binary parses.
  uint8_t peerBytes[65] = {0x04};
  std::copy(x, x + 32, peerBytes + 1);
  std::copy(y, y + 32, peerBytes + 33);
  std::array<uint8_t, 32> platformX{}, platformY{}, sharedX{};
  // Each step runs only if every earlier one returned 0, so `rc` carries the first failure past
  // the cleanup.
  int rc = mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy,
                                 reinterpret_cast<const unsigned char*>("test"), 4);
  if (rc == 0) rc = mbedtls_ecp_group_load(&group, MBEDTLS_ECP_DP_SECP256R1);
  if (rc == 0) rc = mbedtls_ecp_gen_keypair(&group, &d, &q, mbedtls_ctr_drbg_random, &drbg);
  if (rc == 0) rc = mbedtls_ecp_point_read_binary(&group, &peer, peerBytes, sizeof peerBytes);
  if (rc == 0)
    rc = mbedtls_ecdh_compute_shared(&group, &z, &peer, &d, mbedtls_ctr_drbg_random, &drbg);
  uint8_t ownBytes[65] = {};
  size_t ownLength = 0;
  if (rc == 0) {
    rc = mbedtls_ecp_point_write_binary(&group, &q, MBEDTLS_ECP_PF_UNCOMPRESSED, &ownLength,
                                        ownBytes, sizeof ownBytes);
  }
  // Writes z big-endian into exactly 32 bytes, zero-padded on the left, so a short x-coordinate
  // still hashes at full width.
  if (rc == 0) rc = mbedtls_mpi_write_binary(&z, sharedX.data(), sharedX.size());
  std::copy(ownBytes + 1, ownBytes + 33, platformX.begin());
  std::copy(ownBytes + 33, ownBytes + 65, platformY.begin());
  // Frees every context before checking `rc`, so success and failure release the same objects.
  mbedtls_ecp_point_free(&peer);
  mbedtls_ecp_point_free(&q);
  mbedtls_mpi_free(&z);
  mbedtls_mpi_free(&d);
  mbedtls_ecp_group_free(&group);
  mbedtls_ctr_drbg_free(&drbg);
  mbedtls_entropy_free(&entropy);
  if (rc != 0) {
    result.status = 0xFD;
    return result;
  }

  const std::array<uint8_t, 32> sharedSecret = TestSha256(sharedX.data(), sharedX.size());
  const std::array<uint8_t, 32> pinHash =
      TestSha256(reinterpret_cast<const uint8_t*>(pin.data()), pin.size());
  // Only the first 16 bytes of the PIN hash are sent: one AES block, encrypted under the shared
  // secret.
  uint8_t pinHashEnc[16];
  TestAesCbc(MBEDTLS_AES_ENCRYPT, sharedSecret.data(), pinHash.data(), 16, pinHashEnc);

  // 06 A4 01 01 02 05 03 A5 01 02 03 38 18 20 01 21 58 20 X 22 58 20 Y 06 50 pinHashEnc
  std::vector<uint8_t> request{0x06, 0xA4, 0x01, 0x01, 0x02, 0x05, 0x03, 0xA5, 0x01,
                               0x02, 0x03, 0x38, 0x18, 0x20, 0x01, 0x21, 0x58, 0x20};
  request.insert(request.end(), platformX.begin(), platformX.end());
  request.insert(request.end(), {0x22, 0x58, 0x20});
  request.insert(request.end(), platformY.begin(), platformY.end());
  request.insert(request.end(), {0x06, 0x50});
  request.insert(request.end(), pinHashEnc, pinHashEnc + 16);
  answer = host.Exchange(channel, 0x90, request);
  if (!answer || answer->payload.empty()) {
    // Resets to 0xFF because `status` already holds 0 from the first exchange.
    result.status = 0xFF;
    return result;
  }
  result.status = answer->payload[0];
  if (result.status != 0) return result;
  const cbor::CborView tokenMap(answer->payload.data() + 1,
                                static_cast<uint32_t>(answer->payload.size() - 1));
  const uint8_t* encrypted = nullptr;
  uint32_t encryptedLength = 0;
  if (!cbor::GetByteString(cbor::FindByIntKey(tokenMap, 2), &encrypted, &encryptedLength) ||
      encryptedLength % 16 != 0) {
    result.status = 0xFE;
    return result;
  }
  result.encryptedToken.assign(encrypted, encrypted + encryptedLength);
  // The token keeps the ciphertext's length, because the cipher adds no padding.
  result.token.resize(encryptedLength);
  TestAesCbc(MBEDTLS_AES_DECRYPT, sharedSecret.data(), encrypted, encryptedLength,
             result.token.data());
  return result;
}

// LEFT(HMAC-SHA-256(token, clientDataHash), 16).
inline std::vector<uint8_t> PinAuth(const std::vector<uint8_t>& token,
                                    const std::array<uint8_t, 32>& clientDataHash) {
  std::array<uint8_t, 32> mac{};
  mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), token.data(), token.size(),
                  clientDataHash.data(), clientDataHash.size(), mac.data());
  return {mac.begin(), mac.begin() + 16};
}

}  // namespace tolvane::simkey::testing
