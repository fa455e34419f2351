/*
 * Encodes the getInfo answer as one CBOR map with ascending integer keys. Most entries are fixed
 * limits and lists. The AAGUID, the uv and clientPin options, pinUvAuthToken, the PIN/UV auth
 * protocols and the firmware version come from the profile. The writer fills a 1024-byte buffer,
 * which is then cut to the bytes used.
 */
#include "simkey/get_info.h"

#include <string_view>
#include <utility>

#include "cbor/cbor_writer.h"

namespace tolvane::simkey {
namespace {

using cbor::CborWriter;

void WriteTexts(CborWriter& w, std::initializer_list<std::string_view> texts) {
  w.WriteArrayHeader(static_cast<uint32_t>(texts.size()));
  for (std::string_view text : texts) w.WriteTextString(text);
}

// CBOR simple values in major type 7: 20 is false and 21 is true.
void WriteBool(CborWriter& w, bool value) {
  w.WriteHead(7, value ? 21 : 20);
}

// The key "alg" comes before "type" because canonical CBOR puts the shorter key first.
void WriteAlgorithm(CborWriter& w, int64_t alg) {
  w.WriteMapHeader(2);
  w.WriteTextString("alg");
  w.WriteNegative(alg);
  w.WriteTextString("type");
  w.WriteTextString("public-key");
}

}  // namespace

std::vector<uint8_t> EncodeGetInfo(const SimKeyConfig& config) {
  std::vector<uint8_t> buffer(1024);
  CborWriter w(buffer);

  // Map keys ascend and the option names are in canonical CTAP order (shorter first).
  const std::pair<std::string_view, bool> options[] = {
      {"rk", true},
      {"up", true},
      {"uv", config.fingerprint.has_value()},
      {"plat", false},
      {"alwaysUv", false},
      {"credMgmt", true},
      {"authnrCfg", true},
      {"clientPin", config.pinSet},
      {"largeBlobs", true},
      {"pinUvAuthToken", config.pinUvAuthToken},
      {"setMinPINLength", true},
      {"makeCredUvNotRqd", true},
      {"credentialMgmtPreview", true},
  };

  // Eighteen entries: keys 1 to 16, then 19 and 20. Adding or dropping a key means changing this
  // count.
  w.WriteMapHeader(18);
  w.WriteUnsigned(1);
  WriteTexts(w, {"U2F_V2", "FIDO_2_0", "FIDO_2_1"});
  w.WriteUnsigned(2);
  WriteTexts(w, {"credProtect", "hmac-secret", "credBlob", "minPinLength"});
  w.WriteUnsigned(3);
  w.WriteByteString(config.aaguid);
  w.WriteUnsigned(4);
  w.WriteMapHeader(static_cast<uint32_t>(std::size(options)));
  for (const auto& [name, value] : options) {
    w.WriteTextString(name);
    WriteBool(w, value);
  }
  w.WriteUnsigned(5);
  w.WriteUnsigned(1200);  // maxMsgSize
  w.WriteUnsigned(6);
  // An empty protocol list writes an empty array.
  w.WriteArrayHeader(static_cast<uint32_t>(config.pinUvAuthProtocols.size()));
  for (const uint32_t number : config.pinUvAuthProtocols) w.WriteUnsigned(number);
  w.WriteUnsigned(7);
  w.WriteUnsigned(8);  // maxCredentialCountInList
  w.WriteUnsigned(8);
  w.WriteUnsigned(128);  // maxCredentialIdLength
  w.WriteUnsigned(9);
  WriteTexts(w, {"usb"});
  w.WriteUnsigned(10);
  w.WriteArrayHeader(2);
  WriteAlgorithm(w, -7);  // ES256
  WriteAlgorithm(w, -8);  // EdDSA
  w.WriteUnsigned(11);
  w.WriteUnsigned(1024);  // maxSerializedLargeBlobArray
  w.WriteUnsigned(12);
  WriteBool(w, false);  // forcePINChange
  w.WriteUnsigned(13);
  w.WriteUnsigned(4);  // minPINLength
  w.WriteUnsigned(14);
  // The three version bytes packed into one integer, e.g. {5, 4, 3} gives 0x050403 = 328707.
  w.WriteUnsigned(static_cast<uint32_t>(config.deviceVersion[0]) << 16 |
                  static_cast<uint32_t>(config.deviceVersion[1]) << 8 |
                  config.deviceVersion[2]);  // firmwareVersion
  w.WriteUnsigned(15);
  w.WriteUnsigned(32);  // maxCredBlobLength
  w.WriteUnsigned(16);
  w.WriteUnsigned(2);  // maxRPIDsForSetMinPINLength
  w.WriteUnsigned(19);
  w.WriteMapHeader(1);  // certifications
  w.WriteTextString("FIDO");
  w.WriteUnsigned(2);
  w.WriteUnsigned(20);
  w.WriteUnsigned(25);  // remainingDiscoverableCredentials

  // Trims the buffer to the encoded map, so no trailing zeros go out.
  buffer.resize(w.used());
  return buffer;
}

}  // namespace tolvane::simkey
