#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/secure_buffer.h"

namespace tolvane::simkey {

inline constexpr size_t kP256ScalarSize = 32;
inline constexpr size_t kP256PointSize = 65;  // 04 || X || Y

// CTR-DRBG seeded from the system's entropy. Not thread-safe; each owner keeps its own.
class Drbg {
 public:
  Drbg();
  ~Drbg();
  Drbg(const Drbg&) = delete;
  Drbg& operator=(const Drbg&) = delete;

  bool ok() const { return seeded_; }
  bool Fill(std::span<uint8_t> out);
  // For mbedTLS calls: f_rng and p_rng.
  static int Random(void* self, unsigned char* out, size_t length);

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool seeded_ = false;
};

struct EcKeyPair {
  base::SecureBuffer privateKey;  // the P-256 scalar, 32 bytes big-endian
  std::array<uint8_t, kP256PointSize> publicKey{};
};

// 0 or the mbedTLS error code.
int GenerateKeyPair(Drbg& rng, EcKeyPair* key);

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> data);
std::array<uint8_t, 32> HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data);

// AES-256-CBC with a zero IV on whole blocks; false on a bad key or a partial block.
bool AesCbc(bool encrypt, std::span<const uint8_t> key, std::span<const uint8_t> in,
            std::span<uint8_t> out);

// The x-coordinate of own·peer as 32 big-endian bytes; 0 or the mbedTLS error code (a peer point
// off the curve fails).
int EcdhSharedX(const EcKeyPair& own, std::span<const uint8_t> peerX,
                std::span<const uint8_t> peerY, Drbg& rng, base::SecureBuffer* sharedX);

// ECDSA P-256 over SHA-256(message), DER-encoded: r and s each in the fewest bytes (1 to 33), as
// real keys send them.
int SignEcdsaDer(const EcKeyPair& key, std::span<const uint8_t> message, Drbg& rng,
                 std::vector<uint8_t>* der);

}  // namespace tolvane::simkey
