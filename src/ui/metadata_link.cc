/*
 * Builds metadata explorer addresses from an AAGUID. The hardware-list row text "aaguid: <hex>"
 * loses its prefix and one following character and is trimmed. Its first 32 characters are then
 * cut into 8-4-4-4-12 groups, joined by hyphens and appended to the base as the aaguid query. The
 * hex-only entry point lowercases the digits and wraps them in the same row text, so both share
 * one formatter and one 255-byte limit.
 */
#include "ui/metadata_link.h"

#include <cstring>

namespace tolvane::ui {

namespace {

constexpr size_t kMaxAddressBytes = 255;

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsWhiteSpace(text[begin])) ++begin;
  while (end > begin && IsWhiteSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Characters [position, position + count) of the text, cut short at its end (or at 32).
std::string Group(const std::string& aaguid, size_t position, size_t count) {
  // Only the first 32 characters count; with 20 characters, the group at 16 holds 4 and the group
  // at 20 is empty.
  const size_t usable = std::min<size_t>(aaguid.size(), 32);
  if (position >= usable) return {};
  return aaguid.substr(position, std::min(count, usable - position));
}

}  // namespace

const char* MetadataExplorerBase() {
  return TOLVANE_METADATA_EXPLORER_BASE;
}

std::string MetadataExplorerAddress(const std::string& valueText, const std::string& base) {
  // Text shorter than six characters, or with any other start, gives no address.
  if (valueText.compare(0, 6, "aaguid") != 0) return {};
  // Drop "aaguid" and the one character after it (the colon of the survey's row).
  const std::string aaguid = Trim(valueText.size() > 7 ? valueText.substr(7) : std::string());
  std::string address = base + "/fido-mds-explorer/?aaguid=" + Group(aaguid, 0, 8) + "-" +
                        Group(aaguid, 8, 4) + "-" + Group(aaguid, 12, 4) + "-" +
                        Group(aaguid, 16, 4) + "-" + Group(aaguid, 20, 12);
  // With 32 digits the query value is 36 characters, so only a long base pushes the address past
  // the limit.
  if (address.size() > kMaxAddressBytes) return {};
  return address;
}

std::string MetadataExplorerAddressOfAaguid(const std::string& aaguidHex, const std::string& base) {
  // An empty AAGUID gives "" rather than an address made only of hyphens.
  if (aaguidHex.empty()) return {};
  std::string digits = aaguidHex;
  for (char& c : digits) {
    // Only A–F are lowered; any other character passes unchanged into the row text.
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return MetadataExplorerAddress("aaguid: " + digits, base);
}

}  // namespace tolvane::ui
