#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolvane::base {

// Overwrites memory in a way the optimiser may not remove.
void SecureWipe(void* data, size_t size);

// A byte buffer for secrets (PIN, PIN hash, shared secret, PIN token): it wipes its storage when
// it is cleared, resized or destroyed. Not copyable, so a secret never multiplies by accident.
class SecureBuffer {
 public:
  SecureBuffer() = default;
  explicit SecureBuffer(size_t size) : bytes_(size, 0) {}
  SecureBuffer(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  ~SecureBuffer() { Wipe(); }
  SecureBuffer(const SecureBuffer&) = delete;
  SecureBuffer& operator=(const SecureBuffer&) = delete;
  SecureBuffer(SecureBuffer&& other) noexcept : bytes_(std::move(other.bytes_)) {
    other.bytes_.clear();
  }
  SecureBuffer& operator=(SecureBuffer&& other) noexcept;

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  const uint8_t& operator[](size_t i) const { return bytes_[i]; }
  std::span<uint8_t> span() { return bytes_; }
  std::span<const uint8_t> span() const { return bytes_; }

  // Zeroes the bytes and releases them.
  void Wipe();
  // Wipes, then holds `size` zero bytes.
  void Reset(size_t size);
  // Wipes, then holds a copy of `bytes`.
  void Assign(std::span<const uint8_t> bytes);

 private:
  std::vector<uint8_t> bytes_;
};

// Wipes a std::string's characters (used for PIN text on its way out of a widget or terminal).
void SecureWipe(std::string& text);

}  // namespace tolvane::base
