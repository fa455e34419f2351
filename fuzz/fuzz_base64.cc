// Base64Encode over any bytes: its length and alphabet, and a strict decoder reads it back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "attestation/base64.h"
#include "fuzz_checks.h"
#include "metadata/base64url.h"

using tolvane::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace attestation = tolvane::attestation;
  const std::span<const uint8_t> bytes(data, size);

  const std::string encoded = attestation::Base64Encode(bytes);
  // Each started group of three input bytes becomes four characters with padding, so 4 bytes give
  // (4+2)/3*4 = 8 characters and an empty input gives none.
  Check(encoded.size() == (size + 2) / 3 * 4, "Base64Encode length");
  for (const char c : encoded) {
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    Check(alphabet, "Base64Encode wrote a character outside the alphabet");
  }
  // Decoding goes through the metadata module's standard-alphabet decoder rather than an
  // attestation counterpart, and it must return exactly the input bytes, including for the empty
  // input.
  const auto back = tolvane::metadata::Base64StandardDecode(encoded);
  Check(back == std::vector<uint8_t>(bytes.begin(), bytes.end()), "Encode then Decode differs");
  return 0;
}
