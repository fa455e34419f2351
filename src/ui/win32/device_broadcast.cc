#include "ui/win32/device_broadcast.h"

#include <algorithm>
#include <cstring>

namespace tolvane::ui::win32 {
namespace {

// The header of every broadcast record: dbch_size, dbch_devicetype, dbch_reserved.
constexpr size_t kHeaderSize = 12;

uint32_t ReadDword(std::span<const uint8_t> bytes, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

}  // namespace

size_t BoundedBroadcastSize(uint32_t claimedSize) {
  if (claimedSize < kHeaderSize) return 0;
  return std::min<size_t>(claimedSize, kMaxBroadcastRecordSize);
}

std::u16string DeviceInterfaceName(std::span<const uint8_t> record) {
  if (record.size() < kHeaderSize) return {};
  if (ReadDword(record, 4) != kDeviceInterfaceRecordType) return {};
  // The record's own size bounds it too, when it claims less than the caller was given.
  const size_t size = std::min(record.size(), BoundedBroadcastSize(ReadDword(record, 0)));
  std::u16string name;
  for (size_t at = kInterfaceNameOffset; at + sizeof(char16_t) <= size; at += sizeof(char16_t)) {
    char16_t unit = 0;
    std::memcpy(&unit, record.data() + at, sizeof unit);
    if (unit == 0) break;
    name.push_back(unit);
  }
  return name;
}

}  // namespace tolvane::ui::win32
