#pragma once

// BLOBs signed at run time by a fresh hierarchy, shared by the metadata tests.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crypto/drbg.h"
#include "crypto/x509_parse.h"
#include "metadata/blob_writer.h"

namespace tolvane::metadata::testing {

inline crypto::Drbg& TestRng() {
  static const uint8_t kPersonalisation[] = {'m', 'd', 's', '-', 't', 'e', 's', 't'};
  static crypto::Drbg rng(kPersonalisation);
  return rng;
}

// One signer for the whole test program: key generation is the slow part.
inline const BlobSigner& TestSigner() {
  static const std::optional<BlobSigner> signer = MakeBlobSigner(TestRng());
  return *signer;
}

inline std::vector<std::vector<uint8_t>> RootsOf(const BlobSigner& signer) {
  return {signer.rootDer};
}

// The time the tests judge at: inside every test certificate's validity.
inline constexpr crypto::CertificateTime kTestNow{2026, 6, 1, 12, 0, 0};

}  // namespace tolvane::metadata::testing
