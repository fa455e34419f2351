#include "ctap/pin_protocol.h"

#include <mbedtls/aes.h>
#include <mbedtls/bignum.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecdh.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md.h>

#include <algorithm>
#include <vector>

#include "base/trace.h"
#include "cbor/cbor_reader.h"
#include "cbor/cbor_writer.h"
#include "transport/gateway.h"

namespace tolvane::ctap {

namespace {

constexpr uint8_t kAuthenticatorClientPin = 0x06;
constexpr uint32_t kPinProtocolOne = 1;
constexpr uint32_t kSubCommandGetKeyAgreement = 2;
constexpr uint32_t kSubCommandGetPinToken = 5;
constexpr size_t kRequestCapacity = 1024;
constexpr size_t kResponseCapacity = 1024;
constexpr size_t kCoordinateSize = 32;
constexpr size_t kAesBlock = 16;

// Four letters and a zero byte: personalises our CTR-DRBG instances.
constexpr unsigned char kDrbgPersonalisation[5] = {'t', 'l', 'v', 'n', '\0'};

// The mbedTLS contexts of one call, freed (and so zeroised) on every way out.
struct RandomSource {
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  RandomSource() {
    mbedtls_entropy_init(&entropy);
    mbedtls_ctr_drbg_init(&drbg);
  }
  ~RandomSource() {
    mbedtls_ctr_drbg_free(&drbg);
    mbedtls_entropy_free(&entropy);
  }
  RandomSource(const RandomSource&) = delete;
  RandomSource& operator=(const RandomSource&) = delete;
};

struct EcdhState {
  mbedtls_ecp_group group;
  mbedtls_mpi privateKey;
  mbedtls_ecp_point publicKey;
  mbedtls_ecp_point peerKey;
  mbedtls_mpi sharedValue;
  EcdhState() {
    mbedtls_ecp_group_init(&group);
    mbedtls_mpi_init(&privateKey);
    mbedtls_ecp_point_init(&publicKey);
    mbedtls_ecp_point_init(&peerKey);
    mbedtls_mpi_init(&sharedValue);
  }
  ~EcdhState() {
    mbedtls_mpi_free(&sharedValue);
    mbedtls_ecp_point_free(&peerKey);
    mbedtls_ecp_point_free(&publicKey);
    mbedtls_mpi_free(&privateKey);
    mbedtls_ecp_group_free(&group);
  }
  EcdhState(const EcdhState&) = delete;
  EcdhState& operator=(const EcdhState&) = delete;
};

struct AesContext {
  mbedtls_aes_context aes;
  AesContext() { mbedtls_aes_init(&aes); }
  ~AesContext() { mbedtls_aes_free(&aes); }
  AesContext(const AesContext&) = delete;
  AesContext& operator=(const AesContext&) = delete;
};

// Wipes a request or response buffer when it goes out of scope: they carry pinHashEnc and the
// encrypted token.
class WipedBytes {
 public:
  explicit WipedBytes(size_t size) : bytes_(size, 0) {}
  ~WipedBytes() { base::SecureWipe(bytes_.data(), bytes_.size()); }
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  uint8_t* data() { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

// The content of byte string member -2 or -3 of the COSE_Key at response member 1; false when
// any step is missing or of the wrong type.
bool FindCoordinate(cbor::CborView response, int32_t coordinateKey, const uint8_t** bytes,
                    uint32_t* length) {
  const cbor::CborView coseKey = cbor::FindByIntKey(response, 1);
  const cbor::CborView item = cbor::FindByIntKey(coseKey, coordinateKey);
  if (cbor::DecodeHeader(item).majorType != 2) return false;
  return cbor::GetByteString(item, bytes, length);
}

int Sha256(std::span<const uint8_t> data, uint8_t* digest) {
  return mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), data.data(), data.size(), digest);
}

// AES-256-CBC with a zero IV and no padding over whole blocks.
int AesCbc(int mode, const base::SecureBuffer& key, const uint8_t* input, size_t length,
           uint8_t* output) {
  AesContext context;
  int ret = mode == MBEDTLS_AES_ENCRYPT ? mbedtls_aes_setkey_enc(&context.aes, key.data(), 256)
                                        : mbedtls_aes_setkey_dec(&context.aes, key.data(), 256);
  if (ret != 0) return ret;
  unsigned char iv[kAesBlock] = {};
  return mbedtls_aes_crypt_cbc(&context.aes, mode, length, iv, input, output);
}

}  // namespace

int DeriveSharedSecret(std::span<const uint8_t> response, PinKeyMaterial* material) {
  if (material == nullptr) return -1;
  const cbor::CborView view(response);
  const uint8_t* x = nullptr;
  const uint8_t* y = nullptr;
  uint32_t xLength = 0;
  uint32_t yLength = 0;
  // Shorter coordinates cannot be a P-256 point as COSE writes it; longer ones give their first
  // 32 bytes.
  if (!FindCoordinate(view, -2, &x, &xLength) || xLength < kCoordinateSize) {
    return kStatusInvalidCbor;
  }
  if (!FindCoordinate(view, -3, &y, &yLength) || yLength < kCoordinateSize) {
    return kStatusInvalidCbor;
  }

  RandomSource random;
  if (mbedtls_ctr_drbg_seed(&random.drbg, mbedtls_entropy_func, &random.entropy,
                            kDrbgPersonalisation, sizeof kDrbgPersonalisation) != 0) {
    return kStatusInvalidCbor;
  }

  EcdhState ecdh;
  int ret = mbedtls_ecp_group_load(&ecdh.group, MBEDTLS_ECP_DP_SECP256R1);
  if (ret != 0) return ret;
  ret = mbedtls_ecdh_gen_public(&ecdh.group, &ecdh.privateKey, &ecdh.publicKey,
                                mbedtls_ctr_drbg_random, &random.drbg);
  if (ret != 0) return ret;

  uint8_t point[1 + 2 * kCoordinateSize];
  size_t pointLength = 0;
  ret = mbedtls_ecp_point_write_binary(&ecdh.group, &ecdh.publicKey, MBEDTLS_ECP_PF_UNCOMPRESSED,
                                       &pointLength, point, sizeof point);
  if (ret != 0) return ret;
  if (pointLength != sizeof point) return MBEDTLS_ERR_ECP_BAD_INPUT_DATA;
  std::copy(point + 1, point + 1 + kCoordinateSize, material->platformX.begin());
  std::copy(point + 1 + kCoordinateSize, point + sizeof point, material->platformY.begin());

  // The key's point, z = 1; the ECDH step checks that it lies on the curve.
  point[0] = 0x04;
  std::copy(x, x + kCoordinateSize, point + 1);
  std::copy(y, y + kCoordinateSize, point + 1 + kCoordinateSize);
  ret = mbedtls_ecp_point_read_binary(&ecdh.group, &ecdh.peerKey, point, sizeof point);
  if (ret != 0) return ret;
  ret = mbedtls_ecdh_compute_shared(&ecdh.group, &ecdh.sharedValue, &ecdh.peerKey, &ecdh.privateKey,
                                    mbedtls_ctr_drbg_random, &random.drbg);
  if (ret != 0) return ret;

  // Exactly 32 bytes, leading zeros kept, go into the hash.
  base::SecureBuffer z(kCoordinateSize);
  ret = mbedtls_mpi_write_binary(&ecdh.sharedValue, z.data(), z.size());
  if (ret != 0) return ret;
  material->sharedSecret.Reset(32);
  Sha256(z.span(), material->sharedSecret.data());
  return 0;
}

int GetPinToken(transport::HidDeviceList& list, const base::SecureBuffer& pinUtf8,
                base::SecureBuffer* token) {
  if (token == nullptr) return -1;
  token->Wipe();
  if (pinUtf8.empty()) return -1;

  WipedBytes request(kRequestCapacity);
  WipedBytes response(kResponseCapacity);

  // getKeyAgreement: 06 A2 01 01 02 02.
  request.data()[0] = kAuthenticatorClientPin;
  cbor::CborWriter keyAgreement(request.data() + 1, static_cast<uint32_t>(request.size() - 1));
  keyAgreement.WriteMapHeader(2);
  keyAgreement.WriteUnsigned(1);
  keyAgreement.WriteUnsigned(kPinProtocolOne);
  keyAgreement.WriteUnsigned(2);
  keyAgreement.WriteUnsigned(kSubCommandGetKeyAgreement);
  size_t responseLength = response.size();
  int ret = transport::SendCborCommand(list, {request.data(), 1 + keyAgreement.used()},
                                       response.data(), &responseLength);
  if (ret != 0) return ret;
  if (responseLength > response.size()) return -1;

  PinKeyMaterial material;
  ret = DeriveSharedSecret({response.data(), responseLength}, &material);
  if (ret != 0) return ret;

  // The PIN hash, and of it the first block encrypted under the shared secret.
  base::SecureBuffer pinHash(32);
  ret = Sha256(pinUtf8.span(), pinHash.data());
  if (ret != 0) return ret;
  uint8_t pinHashEnc[kAesBlock];
  ret = AesCbc(MBEDTLS_AES_ENCRYPT, material.sharedSecret, pinHash.data(), kAesBlock, pinHashEnc);
  pinHash.Wipe();
  if (ret != 0) return ret;

  // getPINToken: 103 bytes, entries in this order.
  cbor::CborWriter writer(request.data() + 1, static_cast<uint32_t>(request.size() - 1));
  writer.WriteMapHeader(4);
  writer.WriteUnsigned(1);
  writer.WriteUnsigned(kPinProtocolOne);
  writer.WriteUnsigned(2);
  writer.WriteUnsigned(kSubCommandGetPinToken);
  writer.WriteUnsigned(3);
  writer.WriteMapHeader(5);
  writer.WriteUnsigned(1);    // kty
  writer.WriteUnsigned(2);    // EC2
  writer.WriteUnsigned(3);    // alg
  writer.WriteNegative(-25);  // ECDH-ES+HKDF-256
  writer.WriteNegative(-1);   // crv
  writer.WriteUnsigned(1);    // P-256
  writer.WriteNegative(-2);
  writer.WriteByteString(material.platformX);
  writer.WriteNegative(-3);
  writer.WriteByteString(material.platformY);
  writer.WriteUnsigned(6);
  writer.WriteByteString(pinHashEnc);
  base::SecureWipe(pinHashEnc, sizeof pinHashEnc);

  responseLength = response.size();
  ret = transport::SendCborCommand(list, {request.data(), 1 + writer.used()}, response.data(),
                                   &responseLength);
  if (ret != 0) return ret;
  if (responseLength > response.size()) return -1;

  const cbor::CborView item =
      cbor::FindByIntKey(cbor::CborView(response.data(), static_cast<uint32_t>(responseLength)), 2);
  const uint8_t* encrypted = nullptr;
  uint32_t encryptedLength = 0;
  if (cbor::DecodeHeader(item).majorType != 2 ||
      !cbor::GetByteString(item, &encrypted, &encryptedLength)) {
    return -1;
  }
  // CTAP 2.0 keys return 16 bytes, CTAP 2.1 keys 32; anything that is not whole blocks up to 64
  // bytes is no token.
  if (encryptedLength == 0 || encryptedLength % kAesBlock != 0 || encryptedLength > 64) return -1;

  token->Reset(encryptedLength);
  ret =
      AesCbc(MBEDTLS_AES_DECRYPT, material.sharedSecret, encrypted, encryptedLength, token->data());
  if (ret != 0) {
    token->Wipe();
    return ret;
  }
  base::Trace("GetPinToken: token received");
  return 0;
}

std::array<uint8_t, 16> ComputePinAuth(const base::SecureBuffer& token,
                                       std::span<const uint8_t> clientDataHash) {
  uint8_t mac[32] = {};
  mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), token.data(), token.size(),
                  clientDataHash.data(), clientDataHash.size(), mac);
  std::array<uint8_t, 16> pinAuth{};
  std::copy(mac, mac + pinAuth.size(), pinAuth.begin());
  base::SecureWipe(mac, sizeof mac);
  return pinAuth;
}

}  // namespace tolvane::ctap
