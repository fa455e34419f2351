#pragma once

// The certificates the output tests write, and the check of what happens when something stands
// at a certificate's name already.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "attestation/temp_dir.h"
#include "base/file_system.h"
#include "certificate_output.h"

namespace tolvane::app::testing {

using attestation::testing::TempDir;

inline std::string ReadText(const std::string& path) {
  std::ifstream in(test_support::PathOf(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two small stand-ins: the writer copies bytes and never parses them. The second is long enough
// for its PEM text to need more than one line.
inline std::vector<model::AttestationCertificate> TwoCertificates() {
  std::vector<model::AttestationCertificate> certificates(2);
  certificates[0].der = {0x30, 0x03, 0x02, 0x01, 0x00};
  certificates[1].der.assign(100, 0xA5);
  return certificates;
}

// Puts something at `path`, possibly pointing at `target`; true on success.
using Planter = std::function<bool(const std::string& target, const std::string& path)>;

// `plant` puts an entry at a certificate's name that reads as `planted`. Without --force it is
// refused and left alone; with it the entry is replaced and the file elsewhere never written.
inline void ExpectReplacedOnlyWithForce(const Planter& plant, const std::string& planted) {
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "--force" : "no --force");
    TempDir dir;
    TempDir elsewhere;
    ASSERT_FALSE(dir.path().empty() || elsewhere.path().empty());
    const std::string target = elsewhere.Join("precious");
    std::ofstream(test_support::PathOf(target)) << "precious";
    const std::string path = dir.Join("u2f-1.cer");
    ASSERT_TRUE(plant(target, path));
    std::vector<model::AttestationCertificate> certificates(1);
    certificates[0].der = {0x30, 0x00};
    std::vector<std::string> written;
    std::string error;
    const bool ok =
        WriteCertificateFiles({dir.path(), false, force}, "u2f", certificates, &written, &error);

    EXPECT_EQ(ok, force) << error;
    EXPECT_EQ(ReadText(target), "precious");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"u2f-1.cer"});  // no leftover temporary
    if (force) {
      EXPECT_EQ(ReadText(path), std::string("\x30\x00", 2));
      EXPECT_EQ(written, std::vector<std::string>{path});
    } else {
      EXPECT_NE(error.find(path), std::string::npos) << error;
      EXPECT_EQ(ReadText(path), planted);
      EXPECT_TRUE(written.empty());
    }
  }
}

}  // namespace tolvane::app::testing
