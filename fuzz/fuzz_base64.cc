// Base64Decode over any text (a "Base64 encode" row's value comes back through it), and the
// round trip Encode then Decode over any bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "attestation/base64.h"
#include "fuzz_checks.h"

using tolvane::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace attestation = tolvane::attestation;
  const std::span<const uint8_t> bytes(data, size);

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<uint8_t> decoded = attestation::Base64Decode(text);
  // Every four characters give at most three bytes, and a tail of two or three gives one or two.
  Check(decoded.size() <= size / 4 * 3 + 2, "Base64Decode gave more bytes than the text holds");

  const std::string encoded = attestation::Base64Encode(bytes);
  Check(encoded.size() == (size + 2) / 3 * 4, "Base64Encode length");
  for (const char c : encoded) {
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    Check(alphabet, "Base64Encode wrote a character outside the alphabet");
  }
  const std::vector<uint8_t> back = attestation::Base64Decode(encoded);
  Check(back == std::vector<uint8_t>(bytes.begin(), bytes.end()), "Encode then Decode differs");
  return 0;
}
