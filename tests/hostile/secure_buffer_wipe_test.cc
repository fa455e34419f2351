// SecureBuffer zeroes a secret before its storage goes back to the allocator, on every path that
// gives storage back. The binary replaces the global allocation functions so that it can look at
// one watched block at the last moment it is still allocated: inside operator delete, before
// free(). It lives in its own executable for that reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/secure_buffer.h"

namespace {

// The block being watched and what it held when it was released. The tests are single-threaded.
struct ReleaseProbe {
  const void* watched = nullptr;
  size_t size = 0;
  bool released = false;
  std::array<unsigned char, 256> bytes{};

  void Watch(const void* block, size_t n) {
    watched = block;
    size = std::min(n, bytes.size());
    released = false;
    bytes.fill(0xEE);
  }
  void Inspect(void* block) {
    if (block == nullptr || block != watched) return;
    std::memcpy(bytes.data(), block, size);
    released = true;
    watched = nullptr;
  }
  bool AllZero() const {
    return std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size),
                       [](unsigned char b) { return b == 0; });
  }
};

ReleaseProbe probe;

}  // namespace

void* operator new(std::size_t n) {
  if (void* block = std::malloc(n == 0 ? 1 : n)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  probe.Inspect(block);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  probe.Inspect(block);
  std::free(block);
}

namespace tolvane::base {
namespace {

std::vector<uint8_t> Secret(size_t n) {
  std::vector<uint8_t> secret(n);
  for (size_t i = 0; i < n; ++i) secret[i] = static_cast<uint8_t>(0xA5 ^ i);
  return secret;
}

// Without a wipe the probe sees the secret: it can tell a wiped block from one that is not.
TEST(ReleaseProbeTest, SeesTheBytesOfAnUnwipedBlock) {
  const std::vector<uint8_t> secret = Secret(32);
  auto plain = std::make_optional<std::vector<uint8_t>>(secret);
  probe.Watch(plain->data(), plain->size());
  plain.reset();
  ASSERT_TRUE(probe.released);
  EXPECT_TRUE(std::equal(secret.begin(), secret.end(), probe.bytes.begin()));
}

TEST(SecureBufferWipeTest, EveryPathThatReleasesStorageZeroesItFirst) {
  const std::vector<uint8_t> other = Secret(16);
  const struct {
    const char* name;
    std::function<void(std::optional<SecureBuffer>&)> release;
  } kPaths[] = {
      {"Wipe", [](std::optional<SecureBuffer>& b) { b->Wipe(); }},
      {"destructor", [](std::optional<SecureBuffer>& b) { b.reset(); }},
      {"Reset", [](std::optional<SecureBuffer>& b) { b->Reset(8); }},
      {"Assign", [&](std::optional<SecureBuffer>& b) { b->Assign(other); }},
      {"move assignment onto it",
       [&](std::optional<SecureBuffer>& b) { *b = SecureBuffer(other); }},
  };
  for (const auto& path : kPaths) {
    SCOPED_TRACE(path.name);
    const std::vector<uint8_t> secret = Secret(32);
    std::optional<SecureBuffer> buffer(std::in_place, secret);
    probe.Watch(buffer->data(), buffer->size());
    path.release(buffer);
    ASSERT_TRUE(probe.released);
    EXPECT_TRUE(probe.AllZero());
  }
}

TEST(SecureBufferWipeTest, WipeLeavesAnEmptyBuffer) {
  SecureBuffer buffer(Secret(32));
  buffer.Wipe();
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_TRUE(buffer.empty());
  EXPECT_TRUE(buffer.span().empty());
  buffer.Wipe();  // a second wipe has nothing to do
  EXPECT_TRUE(buffer.empty());
}

TEST(SecureBufferWipeTest, MoveHandsOverTheStorageAndLeavesTheSourceEmpty) {
  const std::vector<uint8_t> secret = Secret(32);
  SecureBuffer source(secret);
  const uint8_t* storage = source.data();

  SecureBuffer constructed(std::move(source));
  EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is tested
  EXPECT_EQ(constructed.data(), storage) << "no copy of the secret is made";
  EXPECT_TRUE(std::equal(secret.begin(), secret.end(), constructed.data()));

  SecureBuffer assigned;
  assigned = std::move(constructed);
  EXPECT_TRUE(constructed.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(assigned.data(), storage);
  EXPECT_EQ(assigned.size(), secret.size());
}

TEST(SecureWipeTest, ZeroesExactlyTheGivenRangeOfALiveArray) {
  std::array<uint8_t, 64> bytes{};
  bytes.fill(0xFF);
  SecureWipe(bytes.data() + 8, 32);
  for (size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_EQ(bytes[i], (i >= 8 && i < 40) ? 0x00 : 0xFF) << "byte " << i;
  }
  SecureWipe(nullptr, 16);      // nothing to wipe
  SecureWipe(bytes.data(), 0);  // nor here
  EXPECT_EQ(bytes[0], 0xFF);
}

TEST(SecureWipeTest, AStringIsZeroedOverItsWholeCapacityAndEmptied) {
  // Longer than the small-string buffer, so the characters live in a heap block.
  auto pin = std::make_optional<std::string>(40, '7');
  pin->resize(12);  // a shorter PIN typed over a longer one: the capacity still holds the rest
  const size_t capacity = pin->capacity();
  ASSERT_GE(capacity, 40u);
  probe.Watch(pin->data(), capacity);
  SecureWipe(*pin);
  EXPECT_TRUE(pin->empty());
  pin.reset();
  ASSERT_TRUE(probe.released);
  EXPECT_TRUE(probe.AllZero());
}

}  // namespace
}  // namespace tolvane::base
