#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::metadata {

// RFC 4648 §5 base64url without padding, as JWS uses it (RFC 7515 §2). Strict: any character
// outside the alphabet, "=" included, or a length that leaves a lone character, is refused.
std::optional<std::vector<uint8_t>> Base64UrlDecode(std::string_view text);
// The same into `out`, whose storage is reused; false (and `out` unspecified) when refused.
bool Base64UrlDecodeInto(std::string_view text, std::vector<uint8_t>* out);
std::string Base64UrlEncode(const std::vector<uint8_t>& bytes);

}  // namespace tolvane::metadata

namespace tolvane::metadata {

// RFC 4648 §4 Base64 with the standard alphabet, as JWS's x5c (RFC 7515 §4.1.6) and FIDO
// metadata's certificates carry DER. Strict like the above: "=" only as padding to a multiple
// of four characters, and no other character outside the alphabet.
std::optional<std::vector<uint8_t>> Base64StandardDecode(std::string_view text);

}  // namespace tolvane::metadata
