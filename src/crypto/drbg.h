#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tolvane::crypto {

// A CTR-DRBG seeded from the system's entropy source, personalised with a string that sets its
// owner apart. It is seeded when first used, not when made: an owner made at start-up that may
// never need a random byte (the simulated key) costs nothing until it does. Its state sits in
// mbedTLS contexts that are freed, and so zeroised, with it. Not thread-safe: each owner keeps
// its own.
class Drbg {
 public:
  explicit Drbg(std::span<const uint8_t> personalisation);
  ~Drbg();
  Drbg(const Drbg&) = delete;
  Drbg& operator=(const Drbg&) = delete;

  // Seeds the generator if it is not yet; false when seeding failed. Such a generator gives no
  // bytes.
  bool ok();
  // Fills `out`; false when the generator is not seeded or fails.
  bool Fill(std::span<uint8_t> out);
  // The f_rng of mbedTLS calls; p_rng is the Drbg. An unseeded generator gives
  // MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED.
  static int Random(void* self, unsigned char* out, size_t length);

 private:
  struct State;
  std::vector<uint8_t> personalisation_;
  std::unique_ptr<State> state_;
  bool seeded_ = false;
};

}  // namespace tolvane::crypto
