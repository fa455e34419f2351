#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "crypto/x509_parse.h"

namespace tolvane::crypto {

// The outcome of a chain verification: `trusted`, or why not in one line of English.
struct ChainVerdict {
  bool trusted = false;
  std::string reason;  // empty when trusted
};

// Verifies `chain` (the leaf first, then the intermediates in any order) up to one of `roots`
// (DER certificates) as RFC 5280 path validation with mbedTLS's default profile, with every
// certificate's validity judged at `at` (UTC) rather than by the system clock, so that a test
// or a stored answer can be judged at a time of its choosing. With `judgeValidity` false the
// dates are not judged at all: what is left is whether the signatures chain to a root.
ChainVerdict VerifyChain(const std::vector<std::vector<uint8_t>>& chain,
                         const std::vector<std::vector<uint8_t>>& roots, const CertificateTime& at,
                         bool judgeValidity = true);

// The DER of every certificate in `bytes`, read as one DER certificate or as PEM holding one or
// more. Empty when nothing in it parses.
std::vector<std::vector<uint8_t>> ReadCertificates(std::span<const uint8_t> bytes);

// The time now, in UTC.
CertificateTime UtcNow();

}  // namespace tolvane::crypto
