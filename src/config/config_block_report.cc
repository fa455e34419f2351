/*
 * Turns a raw configuration block into report items: each known tag-length-value item becomes a
 * ConfigurationItem with its tag, length byte, value bytes, tag name and decoded text lines.
 * BlockReader limits reads to the received bytes and returns zero for any position past them. Item
 * reads its tag, length byte and values through that reader, so no decoder needs its own bounds
 * checks. DecodeConfigurationBlock scans from byte 2, steps over bytes that are not known tags,
 * and hands each item to DecodeItem, which picks a value decoder by tag.
 */
#include "config/config_block_report.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "config/config_labels.h"

namespace tolvane::config {

namespace {

// DecodeItem compares a lookup's result against this view to decide whether to add the reset note
// for tag 0x89.
constexpr std::string_view kUnknown = "unknown";

// The received bytes of the block. Decoding reads fixed value positions whatever the length byte
// says, so anything past the received data reads as the block's zero fill.
class BlockReader {
 public:
  // The length is clamped to the block, so a claimed length above 512 still reads no further than
  // the block.
  BlockReader(const ConfigBlock& block, size_t length)
      : block_(block), length_(std::min(length, block.size())) {}

  size_t length() const { return length_; }
  uint8_t At(size_t position) const { return position < length_ ? block_[position] : 0; }

 private:
  const ConfigBlock& block_;
  const size_t length_;
};

// One item: the tag at `at`, its length byte, and its value from at + 2.
class Item {
 public:
  // The length byte is read once, here; a tag at the last received position gets length 0 from the
  // zero fill.
  Item(const BlockReader& reader, size_t at)
      : reader_(reader), at_(at), length_(reader.At(at + 1)) {}

  uint8_t tag() const { return reader_.At(at_); }
  uint8_t length() const { return length_; }
  // end() may lie past the block, e.g. an item at 510 with length 0x20 ends at 544; the scan loop
  // then stops.
  size_t end() const { return at_ + 2 + length_; }
  // v[k], whatever the length byte says.
  uint8_t V(size_t k) const { return reader_.At(at_ + 2 + k); }

  // The value bytes that lie inside the block.
  std::vector<uint8_t> ValueBytes() const {
    std::vector<uint8_t> bytes;
    // The second bound keeps the value within the block's 512 bytes; bytes past the received
    // length still come in, as zeros.
    for (size_t p = at_ + 2; p < end() && p < kConfigBlockSize; ++p) bytes.push_back(reader_.At(p));
    return bytes;
  }

  // The value bytes inside the block up to the first zero, as shown text: invalid UTF-8 replaced,
  // control characters escaped.
  std::string SerialText() const {
    std::string bytes;
    // Stops at the first zero byte, whether it is part of the value or part of the zero fill after
    // the received data.
    for (size_t p = at_ + 2; p < end() && p < kConfigBlockSize && reader_.At(p) != 0; ++p) {
      bytes.push_back(static_cast<char>(reader_.At(p)));
    }
    return base::SanitizeUntrustedText(bytes);
  }

 private:
  const BlockReader& reader_;
  const size_t at_;
  const uint8_t length_;
};

// Doubles as the set of known tags: an empty view marks any other byte, including 0x8A..0x8F, and
// the scan skips such bytes.
std::string_view TagDefinition(uint8_t tag) {
  switch (tag) {
    case 0x81: return "Product name";
    case 0x82: return "Serial number";
    case 0x83: return "Customization information";
    case 0x84: return "COS version";
    case 0x85: return "Production information";
    case 0x86: return "Device protocol information";
    case 0x87: return "PIN complexity";
    case 0x88: return "Set alwaysUV";
    case 0x89: return "Set EA default value";
    case 0x90: return "noMcGaPermissionsWithClientPin";
    case 0x91: return "Client PIN";
    case 0x92: return "Build version";
    case 0x93: return "LED status";
    case 0x94: return "Transport Value";
    default: return {};
  }
}

bool IsKnownTag(uint8_t tag) {
  return !TagDefinition(tag).empty();
}

std::string ProductName(const Item& item) {
  std::string text;
  // Values are read from the last byte backwards, and only a two-byte value lacks a secondary
  // model; e.g. 01 02 gives "Tolvane K20 NFC | TK-A02 ". Any other length, including 0 or 1, reads
  // three bytes.
  if (item.length() == 2) {
    text.append(ProductLabel(item.V(1)));
    text.append(PrimaryModelLabel(item.V(0)));
  } else {
    text.append(ProductLabel(item.V(2)));
    text.append(PrimaryModelLabel(item.V(1)));
    text.append(SecondaryModelLabel(item.V(0)));
  }
  return text;
}

// Below 0x10 the first byte is the major number alone; from 0x10 on it packs major and minor
// into its two nibbles and the patch moves to the second byte.
std::string Version(const Item& item) {
  const uint8_t first = item.V(0);
  // %X prints hex, so 05 01 02 and 51 02 both give 5.1.2, and 12 0A gives 1.2.A.
  if (first < 0x10) return base::Format("%X.%X.%X", first, item.V(1), item.V(2));
  return base::Format("%X.%X.%X", first >> 4, first & 0x0F, item.V(1));
}

// Each byte prints as two hex digits, not in decimal, so 0x15 shows as 15 and the value 15 (0x0F)
// shows as 0F.
std::string Production(const Item& item) {
  return base::Format("%02X%02X-%02X-%02X %02X:%02X:%02X", item.V(0), item.V(1), item.V(2),
                      item.V(3), item.V(4), item.V(5), item.V(6));
}

// Only exact bytes match; a combination that is not listed, or a stray bit, gives unknown.
std::string_view DeviceProtocols(uint8_t code) {
  switch (code) {
    case 0x70: return "KB+FIDO+CCID(0x70)";
    case 0x30: return "KB+FIDO(0x30)";
    case 0x50: return "KB+CCID(0x50)";
    case 0x20: return "FIDO(0x20)";
    case 0x40: return "CCID(0x40)";
    case 0x60: return "FIDO+CCID(0x60)";
    case 0xA0: return "FIDO+WBF(0xA0)";
    case 0xE0: return "FIDO+CCID+WBF(0xE0)";
    case 0xC0: return "CCID+WBF(0xC0)";
    default: return kUnknown;
  }
}

std::string_view AlwaysUv(uint8_t code) {
  switch (code) {
    case 0x00: return "Default is false, allow user to configure using Palvor.";
    case 0x01: return "Default is true, allow user to configure using Palvor.";
    case 0x80: return "Default is false, don’t allow user to configure using any tool.";
    case 0x81: return "Default is true, don’t allow user to configure using any tool.";
    default: return kUnknown;
  }
}

// Only three pairs are known; e.g. 00 01 gives unknown, and DecodeItem then adds no reset line.
std::string_view EnterpriseAttestation(uint8_t first, uint8_t second) {
  if (first == 0x00 && second == 0x00) {
    return "Default is false, allow user to configure using Palvor;";
  }
  if (first == 0x01 && second == 0x00) {
    return "Default is true, allow user to configure using Palvor;";
  }
  if (first == 0x01 && second == 0x01) return "Default is true;";
  return kUnknown;
}

std::string_view NoMcGaPermissions(uint8_t code) {
  switch (code) {
    case 0: return "Set noMcGaPermissionsWithClientPin is false.";
    case 1: return "Set noMcGaPermissionsWithClientPin is true when tag 90 is set 01.";
    default: return kUnknown;
  }
}

std::string_view LedStatus(uint8_t code) {
  switch (code) {
    case 0: return "LED is off during IDLE state, this is default value when user doesn’t set.";
    case 1: return "LED is on during. IDLE state.";
    case 2: return "LED is breathing during IDLE state.";
    default: return kUnknown;
  }
}

std::string Transports(uint8_t bits) {
  std::string text = (bits & 0x01) ? "USB " : "Unused ";
  if (bits & 0x20) text += "\\ NFC ";
  if (bits & 0x40) text += "\\ BLE ";
  if (bits & 0x80) text += "\\ Smart card (ISO7816) ";
  return text;
}

// Any non-zero flag counts as required.
std::string Required(const char* what, uint8_t flag) {
  return base::Format("%s: %s", what, flag != 0 ? "required" : "not required");
}

// The raw value is always recorded from the block; only the decoded lines depend on the tag, and a
// tag with no case here adds none.
model::ConfigurationItem DecodeItem(const Item& item) {
  const uint8_t tag = item.tag();
  model::ConfigurationItem typed;
  typed.tag = tag;
  typed.length = item.length();
  typed.value = item.ValueBytes();
  typed.name = TagDefinition(tag);

  auto define = [&](std::string_view text) { typed.decoded.emplace_back(text); };
  switch (tag) {
    case 0x81: define(ProductName(item)); break;
    case 0x82: define(item.SerialText()); break;
    case 0x83: define(CustomerLabelOf(item.V(1))); break;
    case 0x84:
    case 0x92: define(Version(item)); break;
    case 0x85: define(Production(item)); break;
    case 0x86: define(DeviceProtocols(item.V(0))); break;
    case 0x87:
      // The PIN policy is read from the last value byte backwards, v[6] down to v[0], and each
      // byte is read even when the length byte is shorter.
      define(base::Format("Minimum PIN length: %d", item.V(6)));
      define(base::Format("Maximum PIN length: %d", item.V(5)));
      define(Required("Minimum 1 Lowercase alphabet", item.V(4)));
      define(Required("Minimum 1 Uppercase alphabet", item.V(3)));
      define(Required("Minimum 1 Special character", item.V(2)));
      define(Required("Minimum 1 numeric digit", item.V(1)));
      define(Required("Week passwords should not be allowed", item.V(0)));
      break;
    case 0x88: define(AlwaysUv(item.V(0))); break;
    case 0x89: {
      const std::string_view text = EnterpriseAttestation(item.V(0), item.V(1));
      define(text);
      if (text != kUnknown) define("    After reset, it will set to false.");
      break;
    }
    case 0x90: define(NoMcGaPermissions(item.V(0))); break;
    case 0x91: break;  // shown raw only
    case 0x93:
      define(LedStatus(item.V(0)));
      // The extra line goes only with the off state, and that includes a value byte past the
      // received data, which reads as 0.
      if (item.V(0) == 0) {
        define("    Every 3 second LED turns on to indicate the security key is inserted.");
      }
      break;
    case 0x94: define(Transports(item.V(0))); break;
    default: break;
  }
  return typed;
}

}  // namespace

std::vector<model::ConfigurationItem> DecodeConfigurationBlock(const ConfigBlock& block,
                                                               size_t length) {
  std::vector<model::ConfigurationItem> items;
  const BlockReader reader(block, length);
  // Bytes 0 and 1 are a header we do not interpret.
  size_t i = 2;
  // Bounded by the received length, so the zero fill is never scanned for tags.
  while (i < reader.length()) {
    // Zero padding and any other unknown byte move the scan forward by one.
    if (!IsKnownTag(reader.At(i))) {
      ++i;
      continue;
    }
    const Item item(reader, i);
    items.push_back(DecodeItem(item));
    // Jumping over the whole value means a value byte equal to a known tag is never read as a tag;
    // a jump past the received data ends the loop.
    i = item.end();
  }
  return items;
}

}  // namespace tolvane::config
