/*
 * Hashes with SHA-256 using the x86-64 SHA instructions when the build targets x86-64 with GCC or
 * Clang and the processor reports them; otherwise it returns nullopt so the caller falls back to
 * mbedTLS. Sha256Accelerated runs Blocks over every whole 64-byte block of the input, then builds
 * the padded tail in a local buffer and runs Blocks on it, and finally writes the eight state
 * words out big-endian.
 */
#include "crypto/sha256_accelerated.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Guards the SHA-instruction code below; without it only the stub that returns nullopt is
// compiled.
#define TOLVANE_SHA_NI 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace tolvane::crypto {

#ifdef TOLVANE_SHA_NI

namespace {

// FIPS 180-4 §4.2.2 and §5.3.3.
alignas(16) constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
// The starting hash value H(0) from the same standard, copied into the working state before each
// hash.
constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The SHA instructions are used only when CPUID reports them together with SSSE3 and SSE4.1, which
// the byte shuffle, alignr and blend in Blocks need. A CPUID leaf that is not available counts as
// no support.
bool HasShaExtensions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool ssse3 = (c & bit_SSSE3) != 0;
  const bool sse41 = (c & bit_SSE4_1) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return ssse3 && sse41 && (b & (1u << 29)) != 0;  // CPUID.(EAX=7,ECX=0):EBX.SHA[bit 29]
}

// `blocks` 64-byte blocks into `state`. The instructions keep the state as ABEF and CDGH; each
// sha256rnds2 does two rounds, and the message schedule of four words at a time is
// W[t] = msg2(msg1(W[t-16..], W[t-12..]) + W[t-7..], W[t-4..]).
__attribute__((target("sha,sse4.1,ssse3"))) void Blocks(uint32_t state[8], const uint8_t* data,
                                                        size_t blocks) {
  // Shuffle mask for _mm_shuffle_epi8 that turns each 32-bit message word from the big-endian
  // input order into the processor's order.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // These four steps rearrange the eight words a..h from memory order into the ABEF and CDGH pairs
  // the round instructions expect. The shuffles after the loop undo them.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; blocks > 0; --blocks, data += 64) {
    // Saved so that the block's result can be added back in after its 64 rounds.
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    __m128i w[4];
    // Each of the 16 steps handles four message words and four rounds, which gives 64 rounds per
    // block. w is a ring of the last four word groups, indexed by i & 3.
    for (int i = 0; i < 16; ++i) {
      __m128i words;
      if (i < 4) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)),
                                 byteSwap);
      } else {
        // From step 4 on, the next four schedule words come from the previous 16, which are still
        // held in the ring before w[i & 3] is overwritten.
        words = _mm_sha256msg1_epu32(w[i & 3], w[(i - 3) & 3]);
        words = _mm_add_epi32(words, _mm_alignr_epi8(w[(i - 1) & 3], w[(i - 2) & 3], 4));
        words = _mm_sha256msg2_epu32(words, w[(i - 1) & 3]);
      }
      w[i & 3] = words;
      // kRoundConstants is declared alignas(16), which the aligned load here requires.
      __m128i input = _mm_add_epi32(
          words, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * i])));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, input);
      // The first sha256rnds2 uses the low two words of input. This shuffle moves the high two
      // words down for the second pair of rounds.
      input = _mm_shuffle_epi32(input, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, input);
    }
    // Adds the saved state back in after the rounds, as the standard's compression step requires.
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

}  // namespace

std::optional<std::array<uint8_t, 32>> Sha256Accelerated(std::span<const uint8_t> data) {
  // The CPUID check runs once, on the first call; C++ guarantees the static is initialised only
  // once even across threads.
  static const bool available = HasShaExtensions();
  if (!available) return std::nullopt;
  uint32_t state[8];
  std::memcpy(state, kInitialState, sizeof state);
  const size_t whole = data.size() / 64;
  Blocks(state, data.data(), whole);
  // The rest, the 0x80 byte, zeros and the length in bits (FIPS 180-4 §5.1.1): one block or two.
  uint8_t last[128] = {};
  // rest is below 64, so last[rest] always fits. The length goes in the final 8 bytes of one block
  // when rest is below 56 and of two blocks otherwise. For example, rest 0 puts 0x80 at byte 0 and
  // the length at bytes 56 to 63, while rest 60 puts the length at bytes 120 to 127.
  const size_t rest = data.size() - whole * 64;
  if (rest != 0) std::memcpy(last, data.data() + whole * 64, rest);
  last[rest] = 0x80;
  const size_t lastBlocks = rest < 56 ? 1 : 2;
  const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  // The bit count is written big-endian, with its lowest byte in the block's last byte.
  for (int i = 0; i < 8; ++i) {
    last[lastBlocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  Blocks(state, last, lastBlocks);
  std::array<uint8_t, 32> digest{};
  for (size_t i = 0; i < 8; ++i) {
    for (size_t j = 0; j < 4; ++j)
      digest[4 * i + j] = static_cast<uint8_t>(state[i] >> (24 - 8 * j));
  }
  return digest;
}

#else

// Stub for targets without the SHA-instruction path, so every caller takes the mbedTLS route.
std::optional<std::array<uint8_t, 32>> Sha256Accelerated(std::span<const uint8_t>) {
  return std::nullopt;
}

#endif

}  // namespace tolvane::crypto
