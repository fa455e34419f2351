#include "survey/vendor_queries.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "protocol/iso7816.h"
#include "survey/vendor_rid.h"
#include "transport/gateway.h"

namespace tolvane::survey {

namespace {

constexpr size_t kVersionCapacity = 30;
// A version answer shorter than this holds no version at bytes 8 and 9.
constexpr size_t kVersionMinimum = 16;

template <size_t A, size_t B>
constexpr std::array<uint8_t, A + B> Join(const std::array<uint8_t, A>& head,
                                          const std::array<uint8_t, B>& tail) {
  std::array<uint8_t, A + B> out{};
  for (size_t i = 0; i < A; ++i) out[i] = head[i];
  for (size_t i = 0; i < B; ++i) out[A + i] = tail[i];
  return out;
}

// ISO 7816-4 SELECT by name (00 A4 04 00 Lc name Le=00).
template <size_t N>
constexpr std::array<uint8_t, N + 6> SelectByName(const std::array<uint8_t, N>& name) {
  static_assert(N > 0 && N <= 16, "an application identifier has 5 to 16 bytes");
  const std::array<uint8_t, 5> head = {0x00, 0xA4, 0x04, 0x00, static_cast<uint8_t>(N)};
  return Join(Join(head, name), std::array<uint8_t, 1>{0x00});
}

constexpr auto kWinHelloSelect = SelectByName(
    Join(VendorRid, std::array<uint8_t, 9>{0x52, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x01, 0x01, 0x00}));
constexpr auto kOtpSelect =
    SelectByName(Join(VendorRid, std::array<uint8_t, 4>{0x83, 0x26, 0x01, 0x01}));
constexpr auto kPivSelect = SelectByName(
    std::array<uint8_t, 11>{0xA0, 0x00, 0x00, 0x03, 0x08, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00});
constexpr auto kGidsSelect = SelectByName(
    std::array<uint8_t, 11>{0xA0, 0x00, 0x00, 0x03, 0x97, 0x42, 0x54, 0x46, 0x59, 0x02, 0x01});
constexpr auto kU2fSelect =
    SelectByName(std::array<uint8_t, 8>{0xA0, 0x00, 0x00, 0x06, 0x47, 0x2F, 0x00, 0x01});
constexpr auto kNdefSelect =
    SelectByName(std::array<uint8_t, 7>{0xD2, 0x76, 0x00, 0x00, 0x85, 0x01, 0x01});
// The identify applet is selected without Le.
constexpr std::array<uint8_t, 14> kIdentifySelect = {0x00, 0xA4, 0x04, 0x00, 0x09, 0xA0, 0x00,
                                                     0x00, 0x01, 0x67, 0x41, 0x30, 0x00, 0xFF};
// CLA 80 INS E3: the fingerprint module's version, no SELECT needed.
constexpr std::array<uint8_t, 5> kFingerprintCommand = {0x80, 0xE3, 0x00, 0x00, 0x00};

static_assert(kWinHelloSelect.size() == 20 && kOtpSelect.size() == 15 && kPivSelect.size() == 17 &&
              kGidsSelect.size() == 17 && kU2fSelect.size() == 14 && kNdefSelect.size() == 13);

// One command into `response`; `length` goes in as the capacity, which never exceeds the buffer.
uint16_t Send(transport::HidDeviceList& session, std::span<const uint8_t> command,
              std::vector<uint8_t>& response, size_t capacity, size_t* length) {
  *length = std::min(capacity, response.size());
  return transport::SendVendorMessage(session.session(), command, response.data(), length);
}

void WriteText(VendorText* text, std::string_view value) {
  const size_t n = std::min(value.size(), text->size() - 1);
  std::copy_n(value.data(), n, text->data());
  (*text)[n] = '\0';
}

// Two hex bytes at `at` of an answer of `length` bytes; false when the answer does not hold them.
bool WriteTwoBytes(VendorText* text, const std::vector<uint8_t>& response, size_t length,
                   size_t at) {
  if (length > response.size() || at + 2 > length) return false;
  WriteText(text, base::Format("%02X%02X", response[at], response[at + 1]));
  return true;
}

enum class VersionRule { kCommon, kPiv };

// SELECT the applet, then ask it for its version. Both answers land in one buffer.
int QueryAppletVersion(transport::HidDeviceList& session, VendorText* text,
                       std::span<const uint8_t> select, size_t selectCapacity, VersionRule rule) {
  if (text == nullptr) return kQueryNothing;
  std::vector<uint8_t> response(std::max(selectCapacity, kVersionCapacity), 0);
  size_t length = 0;
  if (Send(session, select, response, selectCapacity, &length) != protocol::kSwSuccess)
    return kQueryNothing;

  const uint16_t status = Send(session, AppletVersionCommand, response, kVersionCapacity, &length);
  if (rule == VersionRule::kPiv) {
    if (status != protocol::kSwSuccess) return kQueryTooShort;
    // A 9000 answer always fit the capacity. Fewer than two bytes hold no version at all, and
    // showing what the SELECT left in the buffer would be a lie.
    const size_t at = length >= kVersionMinimum ? 8 : 0;
    return WriteTwoBytes(text, response, length, at) ? kQueryTextWritten : kQueryTooShort;
  }
  // A failed exchange, or an answer too long for the capacity, leaves the SELECT answer in the
  // buffer with a length of at least 16; that is no version either.
  if (status == transport::GatewayFailure || length > kVersionCapacity) return kQueryTooShort;
  if (length < kVersionMinimum) return kQueryTooShort;
  return WriteTwoBytes(text, response, length, 8) ? kQueryTextWritten : kQueryTooShort;
}

}  // namespace

int QueryIdentifyData(transport::HidDeviceList& session, VendorText* text) {
  if (text == nullptr) return kQueryNothing;
  std::vector<uint8_t> response(30, 0);
  size_t length = 0;
  const uint16_t status = Send(session, kIdentifySelect, response, response.size(), &length);
  // The length decides first: a short answer is "too short" whatever its status word. A failed
  // exchange leaves the length at the capacity and so reaches the status test.
  if (length < 16) return kQueryTooShort;
  if (status != protocol::kSwSuccess || length > response.size()) return kQueryNothing;
  WriteText(text, base::HexUpper(std::span<const uint8_t>(response.data(), length)) +
                      base::Format("%04X", status));
  return kQueryTextWritten;
}

int QueryFingerprintVersion(transport::HidDeviceList& session, VendorText* text) {
  if (text == nullptr) return kQueryNothing;
  std::vector<uint8_t> response(256, 0);
  size_t length = 0;
  if (Send(session, kFingerprintCommand, response, response.size(), &length) !=
      protocol::kSwSuccess) {
    return kQueryNothing;
  }
  if (length != 7) return kQueryTooShort;
  return WriteTwoBytes(text, response, length, 5) ? kQueryTextWritten : kQueryTooShort;
}

int QueryWinHelloVersion(transport::HidDeviceList& session, VendorText* text) {
  return QueryAppletVersion(session, text, kWinHelloSelect, 25, VersionRule::kCommon);
}

int QueryOtpVersion(transport::HidDeviceList& session, VendorText* text) {
  return QueryAppletVersion(session, text, kOtpSelect, 25, VersionRule::kCommon);
}

int QueryPivVersion(transport::HidDeviceList& session, VendorText* text) {
  return QueryAppletVersion(session, text, kPivSelect, 1024, VersionRule::kPiv);
}

int QueryGidsVersion(transport::HidDeviceList& session, VendorText* text) {
  return QueryAppletVersion(session, text, kGidsSelect, 25, VersionRule::kCommon);
}

int QueryNdefPresence(transport::HidDeviceList& session, VendorText* text) {
  if (text == nullptr) return kQueryNothing;
  std::vector<uint8_t> response(1023, 0);
  size_t length = 0;
  return Send(session, kNdefSelect, response, response.size(), &length) == protocol::kSwSuccess
             ? kQueryTextWritten
             : kQueryNothing;
}

int QueryU2fVersion(transport::HidDeviceList& session, VendorText* text) {
  return QueryAppletVersion(session, text, kU2fSelect, 30, VersionRule::kCommon);
}

}  // namespace tolvane::survey
