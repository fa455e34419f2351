/*
 * Formats AAGUID bytes as lowercase hex, dashed only when exactly 16 bytes.
 */
#include "metadata/aaguid.h"

#include <cctype>

#include "base/text.h"

namespace tolvane::metadata {

std::string AaguidText(std::span<const uint8_t> bytes) {
  std::string hex = base::HexUpper(bytes);
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (bytes.size() == kAaguidSize) {
    // Inserted from the right so earlier offsets stay valid, turning 32 digits into 8-4-4-4-12.
    for (size_t at : {20u, 16u, 12u, 8u}) hex.insert(at, 1, '-');
  }
  return hex;
}

}  // namespace tolvane::metadata
