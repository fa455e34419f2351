/*
 * Encodes a P-256 public key as a five-entry COSE_Key map whose integer labels give key type,
 * algorithm, curve, x and y.
 */
#include "simkey/cose_key.h"

#include <span>

namespace tolvane::simkey {

void WriteCoseKey(cbor::CborWriter& writer, const EcKeyPair& key, int32_t alg) {
  // Uncompressed point: byte 0 is the format prefix, then 32 bytes of x, then 32 bytes of y.
  const std::span<const uint8_t> point(key.publicKey);
  writer.WriteMapHeader(5);
  writer.WriteUnsigned(1);  // kty
  writer.WriteUnsigned(2);  // EC2
  writer.WriteUnsigned(3);  // alg
  writer.WriteNegative(alg);
  writer.WriteNegative(-1);  // crv
  writer.WriteUnsigned(1);   // P-256
  writer.WriteNegative(-2);
  writer.WriteByteString(point.subspan(1, 32));
  writer.WriteNegative(-3);
  writer.WriteByteString(point.subspan(33, 32));
}

}  // namespace tolvane::simkey
