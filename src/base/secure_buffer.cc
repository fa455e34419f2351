/*
 * Zeroes secret bytes through volatile stores and then releases them; each SecureBuffer mutator
 * wipes the old storage first, and moves empty the source so only one buffer holds the secret.
 */
#include "base/secure_buffer.h"

#include <cstring>

namespace tolvane::base {

void SecureWipe(void* data, size_t size) {
  if (data == nullptr || size == 0) return;
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
  // The barrier keeps the compiler from treating the stores as dead.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

void SecureWipe(std::string& text) {
  SecureWipe(text.data(), text.capacity());
  text.clear();
}

SecureBuffer& SecureBuffer::operator=(SecureBuffer&& other) noexcept {
  if (this != &other) {
    // Wipes this buffer's own secret before adopting the other's, so the replaced bytes are zeroed
    // before the vector gives up that storage.
    Wipe();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

void SecureBuffer::Wipe() {
  SecureWipe(bytes_.data(), bytes_.capacity());
  bytes_.clear();
  bytes_.shrink_to_fit();
}

void SecureBuffer::Reset(size_t size) {
  Wipe();
  bytes_.assign(size, 0);
}

void SecureBuffer::Assign(std::span<const uint8_t> bytes) {
  Wipe();
  bytes_.assign(bytes.begin(), bytes.end());
}

}  // namespace tolvane::base
