#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tolvane::ui::win32 {

// DBT_DEVTYP_DEVICEINTERFACE: the record carries a device interface name.
inline constexpr uint32_t kDeviceInterfaceRecordType = 5;
// dbcc_name begins after dbcc_size, dbcc_devicetype, dbcc_reserved (three DWORDs) and the
// class GUID (16 bytes), on 32-bit and 64-bit Windows alike.
inline constexpr size_t kInterfaceNameOffset = 28;
// The most of a broadcast record that is ever read. Device paths stay far below this; the bound
// keeps a wrong dbch_size from sending the reader through the sender's memory.
inline constexpr size_t kMaxBroadcastRecordSize = kInterfaceNameOffset + 2 * 4096;

// How many bytes of a broadcast record may be read, given the size its header claims
// (dbch_size): at most kMaxBroadcastRecordSize, and 0 for a size too small for the header.
size_t BoundedBroadcastSize(uint32_t claimedSize);

// The interface name of a DEV_BROADCAST_DEVICEINTERFACE_W record, given as its bytes (as many
// as BoundedBroadcastSize allows). The name ends at its first NUL or at the end of the record
// (the smaller of the bytes given and the size the record claims), whichever comes first. A
// record of another device type, or one too short for a name, gives an empty name.
std::u16string DeviceInterfaceName(std::span<const uint8_t> record);

}  // namespace tolvane::ui::win32
