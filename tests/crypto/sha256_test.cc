// SHA-256 on the processor's SHA instructions against mbedTLS's, at every length that moves the
// padding (the 0x80 byte and the length may take one block or two), and at the size where the
// digest switches to them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "crypto/digest.h"
#include "crypto/sha256_accelerated.h"

namespace tolvane::crypto {
namespace {

std::vector<uint8_t> Bytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
  return bytes;
}

TEST(Sha256Accelerated, AgreesWithMbedtlsAtEveryLength) {
  if (!Sha256Accelerated({})) GTEST_SKIP() << "this processor has no SHA instructions";
  const std::vector<uint8_t> data = Bytes(4 * 64 + 1);
  for (size_t size = 0; size <= data.size(); ++size) {
    const std::span<const uint8_t> part(data.data(), size);
    // Below 64 KiB Sha256 is mbedTLS's.
    EXPECT_EQ(*Sha256Accelerated(part), Sha256(part)) << size;
  }
}

TEST(Sha256, GivesTheStandardDigestsOnEitherPath) {
  struct Vector {
    std::string input;
    const char* digest;
  };
  // FIPS 180-2 appendix B: "abc" and one million 'a' (past the switch at 64 KiB).
  const std::vector<Vector> vectors = {
      {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {std::string(1000000, 'a'),
       "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
  };
  for (const Vector& v : vectors) {
    const std::span<const uint8_t> input(reinterpret_cast<const uint8_t*>(v.input.data()),
                                         v.input.size());
    EXPECT_EQ(base::HexUpper(Sha256(input)), v.digest) << v.input.size();
    if (const auto fast = Sha256Accelerated(input)) {
      EXPECT_EQ(base::HexUpper(*fast), v.digest) << v.input.size();
    }
  }
}

}  // namespace
}  // namespace tolvane::crypto
