/*
 * Draws random bytes from a CTR-DRBG whose mbedTLS contexts are built and seeded only on first
 * use. ok() creates the State once and records whether seeding worked, and both Fill and Random go
 * through it before drawing bytes. Random lets mbedTLS functions that take an f_rng and a p_rng
 * use a Drbg.
 */
#include "crypto/drbg.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>

namespace tolvane::crypto {

struct Drbg::State {
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  State() {
    mbedtls_entropy_init(&entropy);
    mbedtls_ctr_drbg_init(&drbg);
  }
  // The DRBG is freed before the entropy context it was seeded from, the reverse of the order they
  // were set up in.
  ~State() {
    mbedtls_ctr_drbg_free(&drbg);
    mbedtls_entropy_free(&entropy);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

Drbg::Drbg(std::span<const uint8_t> personalisation)
    : personalisation_(personalisation.begin(), personalisation.end()) {}

Drbg::~Drbg() = default;

bool Drbg::ok() {
  // Only the first call seeds. After a failed seed state_ is already set, so later calls return
  // false without trying again.
  if (!state_) {
    state_ = std::make_unique<State>();
    seeded_ = mbedtls_ctr_drbg_seed(&state_->drbg, mbedtls_entropy_func, &state_->entropy,
                                    personalisation_.data(), personalisation_.size()) == 0;
  }
  return seeded_;
}

bool Drbg::Fill(std::span<uint8_t> out) {
  return ok() && mbedtls_ctr_drbg_random(&state_->drbg, out.data(), out.size()) == 0;
}

int Drbg::Random(void* self, unsigned char* out, size_t length) {
  Drbg* drbg = static_cast<Drbg*>(self);
  if (!drbg->ok()) return MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED;
  return mbedtls_ctr_drbg_random(&drbg->state_->drbg, out, length);
}

}  // namespace tolvane::crypto
