#pragma once

namespace tolvane::crypto {

// One mbedTLS context for the length of a scope: initialised on construction, freed on every way
// out. mbedTLS's free functions zeroise what they release, so keys and key schedules held in a
// context do not outlive it.
template <typename Context, void (*Init)(Context*), void (*Free)(Context*)>
class MbedtlsScoped {
 public:
  MbedtlsScoped() { Init(&context_); }
  ~MbedtlsScoped() { Free(&context_); }
  MbedtlsScoped(const MbedtlsScoped&) = delete;
  MbedtlsScoped& operator=(const MbedtlsScoped&) = delete;

  Context* get() { return &context_; }
  const Context* get() const { return &context_; }

 private:
  Context context_;
};

}  // namespace tolvane::crypto
