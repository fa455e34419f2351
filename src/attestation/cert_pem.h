#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tolvane::attestation {

// RFC 7468 "CERTIFICATE" text: Base64 in lines of 64 characters between the two markers.
std::string PemCertificate(std::span<const uint8_t> der);

}  // namespace tolvane::attestation
