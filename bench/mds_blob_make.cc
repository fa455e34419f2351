// Writes a FIDO metadata BLOB the size of the live service's, signed by a test root made here,
// for mds_info_cost.py: `mds_blob_make icons|numbers ENTRIES OUT_BLOB OUT_ROOT`.
//
// "icons": ENTRIES entries shaped like the service's (AAGUID, key identifiers, status reports,
// a statement with an attestation root and a PNG icon of 4 to 12 KiB); 500 give about 8 MB.
// "numbers": one entry whose statement carries a flat list of small numbers, ENTRIES thousand
// of them, the shape that cost a tree parser sixteen times the file.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "attestation/base64.h"
#include "crypto/drbg.h"
#include "metadata/blob_writer.h"

namespace {

using tolvane::metadata::EntryDescription;

bool WriteFile(const char* path, const void* data, size_t size) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// Bytes that look like a PNG to a reader that checks the signature, and do not compress.
std::string Icon(size_t size, uint32_t seed) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  while (png.size() < size) {
    seed = seed * 1664525u + 1013904223u;
    png.push_back(static_cast<uint8_t>(seed >> 24));
  }
  return "data:image/png;base64," + tolvane::attestation::Base64Encode(png);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: mds_blob_make icons|numbers ENTRIES OUT_BLOB OUT_ROOT\n", stderr);
    return 2;
  }
  const std::string mode = argv[1];
  const size_t count = std::strtoul(argv[2], nullptr, 10);
  static const uint8_t kPersonalisation[] = {'m', 'd', 's', '-', 'b', 'e', 'n', 'c', 'h'};
  tolvane::crypto::Drbg rng(kPersonalisation);
  const auto signer = tolvane::metadata::MakeBlobSigner(rng);
  if (!signer) return 1;

  std::string payload;
  if (mode == "icons") {
    std::vector<EntryDescription> entries;
    for (size_t i = 0; i < count; ++i) {
      EntryDescription entry;
      entry.aaguid.resize(16);
      for (size_t b = 0; b < 16; ++b) entry.aaguid[b] = static_cast<uint8_t>(i * 31 + b * 7);
      if (i % 3 == 0) entry.keyIdentifier.assign(20, static_cast<uint8_t>(i));
      entry.description = "Bench Authenticator " + std::to_string(i);
      entry.authenticatorVersion = static_cast<uint32_t>(i);
      entry.attestationRootDer = signer->rootDer;
      entry.icon = Icon(4 * 1024 + (i * 7919) % (8 * 1024), static_cast<uint32_t>(i));
      entries.push_back(std::move(entry));
    }
    payload = tolvane::metadata::MakePayload(1, "2049-12-31", entries);
  } else if (mode == "numbers") {
    std::string numbers;
    for (size_t i = 0; i < count * 1000; ++i)
      numbers += (i == 0 ? "" : ",") + std::to_string(i % 10);
    payload = R"({"no":1,"nextUpdate":"2049-12-31","entries":[{"metadataStatement":)"
              R"({"description":"numbers","upv":[)" +
              numbers + "]}}]}";
  } else {
    std::fputs("mode is icons or numbers\n", stderr);
    return 2;
  }
  const std::string blob = tolvane::metadata::SignBlob(payload, *signer, rng);
  if (blob.empty() || !WriteFile(argv[3], blob.data(), blob.size()) ||
      !WriteFile(argv[4], signer->rootDer.data(), signer->rootDer.size())) {
    std::fputs("cannot write the BLOB or its root\n", stderr);
    return 1;
  }
  std::printf("%zu bytes\n", blob.size());
  return 0;
}
