// The authenticatorGetInfo answers the decoding benchmarks share.

#include "get_info_answers.h"

#include <string>

#include "cbor/cbor_writer.h"

namespace tolvane::bench {
namespace {

// A CTAP 2.1 getInfo answer. `padding` extra extension names and algorithms make it larger, the
// way a key with many vendor extensions would.
std::vector<uint8_t> GetInfoResponse(int extraExtensions, int extraAlgorithms) {
  // Sized to hold the larger answer, about 4.4 KB, with room to spare; the resize at the end trims
  // it to the bytes the writer used.
  std::vector<uint8_t> buffer(8192);
  cbor::CborWriter w(buffer.data(), static_cast<uint32_t>(buffer.size()));
  // The map count must equal the keys written below: 1 to 11, 13, 14, 15 and 19, fifteen in all,
  // written in ascending order, each followed by its value.
  w.WriteMapHeader(15);
  w.WriteUnsigned(1);
  w.WriteArrayHeader(3);
  for (const char* v : {"U2F_V2", "FIDO_2_0", "FIDO_2_1"}) w.WriteTextString(v);
  w.WriteUnsigned(2);
  // The length is declared before the items, so it must count the four fixed names plus the loop
  // below; with extraExtensions 8 that gives 12.
  w.WriteArrayHeader(static_cast<uint32_t>(4 + extraExtensions));
  for (const char* e : {"credProtect", "hmac-secret", "credBlob", "minPinLength"}) {
    w.WriteTextString(e);
  }
  for (int i = 0; i < extraExtensions; ++i)
    w.WriteTextString("vendor-extension-" + std::to_string(i));
  w.WriteUnsigned(3);
  const uint8_t aaguid[16] = {0x7C, 0x1A, 0x4E, 0x02, 0x5B, 0x33, 0x4D, 0x80,
                              0x9A, 0x21, 0xC0, 0x11, 0x2F, 0x53, 0x6E, 0x90};
  w.WriteByteString(aaguid, 16);
  w.WriteUnsigned(4);
  const char* options[] = {"rk",
                           "up",
                           "plat",
                           "alwaysUv",
                           "credMgmt",
                           "authnrCfg",
                           "clientPin",
                           "largeBlobs",
                           "pinUvAuthToken",
                           "setMinPINLength",
                           "makeCredUvNotRqd",
                           "credentialMgmtPreview"};
  // One pair per name in options; adding a name means raising this count.
  w.WriteMapHeader(12);
  for (const char* o : options) {
    w.WriteTextString(o);
    // Major type 7 with value 21 is CBOR's true, so every option is reported as set.
    w.WriteHead(7, 21);
  }
  w.WriteUnsigned(5);
  w.WriteUnsigned(1200);
  w.WriteUnsigned(6);
  w.WriteArrayHeader(2);
  w.WriteUnsigned(2);
  w.WriteUnsigned(1);
  w.WriteUnsigned(7);
  w.WriteUnsigned(8);
  w.WriteUnsigned(8);
  w.WriteUnsigned(128);
  w.WriteUnsigned(9);
  w.WriteArrayHeader(2);
  w.WriteTextString("usb");
  w.WriteTextString("nfc");
  w.WriteUnsigned(10);
  // Each entry is a two-pair map whose alg runs -7, -8 and so on; with extraAlgorithms 12, the
  // fourteen entries end at -20.
  w.WriteArrayHeader(static_cast<uint32_t>(2 + extraAlgorithms));
  for (int i = 0; i < 2 + extraAlgorithms; ++i) {
    w.WriteMapHeader(2);
    w.WriteTextString("alg");
    w.WriteNegative(-7 - i);
    w.WriteTextString("type");
    w.WriteTextString("public-key");
  }
  w.WriteUnsigned(11);
  w.WriteUnsigned(1024);
  w.WriteUnsigned(13);
  w.WriteUnsigned(4);
  w.WriteUnsigned(14);
  w.WriteUnsigned(0x050207);
  w.WriteUnsigned(15);
  w.WriteUnsigned(32);
  w.WriteUnsigned(19);
  w.WriteMapHeader(1);
  w.WriteTextString("FIDO");
  w.WriteUnsigned(2);
  w.WriteUnsigned(20);
  w.WriteUnsigned(25);
  // Cuts the buffer down to the bytes written, so no unused tail is returned.
  buffer.resize(w.used());
  return buffer;
}

}  // namespace

std::vector<uint8_t> GetInfoAnswer600() {
  return GetInfoResponse(8, 12);
}

std::vector<uint8_t> GetInfoAnswer4K() {
  return GetInfoResponse(80, 110);
}

}  // namespace tolvane::bench
