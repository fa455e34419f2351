#include "survey/vendor_queries.h"

#include <span>
#include <string>
#include <vector>

#include "base/text.h"
#include "protocol/iso7816.h"
#include "survey/vendor_rid.h"
#include "transport/gateway.h"

namespace tolvane::survey {

namespace {

using base::FailureKind;
using base::MakeFailure;
using Text = base::Result<std::string>;

// What each answer may be. These are rules of the queries, not buffers: an answer outside them
// is no answer the row can be written from.
// A version answer holds its version at bytes 8 and 9, in 16 to 30 bytes.
constexpr size_t kVersionMinimum = 16;
constexpr size_t kVersionMaximum = 30;
// An identify answer is shown whole: 16 to 30 bytes.
constexpr size_t kIdentifyMinimum = 16;
constexpr size_t kIdentifyMaximum = 30;
// The longest SELECT answers the applets may give; PIV's carries its application property
// template, the others little or nothing.
constexpr size_t kShortSelectMaximum = 25;
constexpr size_t kU2fSelectMaximum = 30;
constexpr size_t kPivSelectMaximum = 1024;
constexpr size_t kFingerprintMaximum = 256;
constexpr size_t kNdefSelectMaximum = 1023;
// The fingerprint module answers with exactly this many bytes.
constexpr size_t kFingerprintLength = 7;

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

// One command whose answer must end in 9000 and hold at most `maximum` bytes.
base::Result<std::vector<uint8_t>> SendExpectingSuccess(transport::KeySession& session,
                                                        std::span<const uint8_t> command,
                                                        size_t maximum) {
  base::Result<transport::VendorAnswer> answer = transport::SendVendorMessage(session, command);
  if (!answer) return answer.failure();
  if (!answer->ok()) return MakeFailure(FailureKind::kIsoStatus, answer->status);
  if (answer->data.size() > maximum) {
    return MakeFailure(FailureKind::kTooLarge, static_cast<int64_t>(answer->data.size()));
  }
  return std::move(answer->data);
}

base::Failure TooShort(size_t length) {
  return MakeFailure(FailureKind::kMalformed, static_cast<int64_t>(length));
}

// Two hex bytes at `at`; kMalformed when the answer does not hold them.
Text TwoBytes(const std::vector<uint8_t>& data, size_t at) {
  if (at + 2 > data.size()) return TooShort(data.size());
  return base::Format("%02X%02X", data[at], data[at + 1]);
}

enum class VersionRule { kCommon, kPiv };

// SELECT the applet, then ask it for its version.
Text QueryAppletVersion(transport::KeySession& session, std::span<const uint8_t> select,
                        size_t selectMaximum, VersionRule rule) {
  if (base::Result<std::vector<uint8_t>> selected =
          SendExpectingSuccess(session, select, selectMaximum);
      !selected) {
    return selected.failure();
  }
  const base::Result<transport::VendorAnswer> answer =
      transport::SendVendorMessage(session, AppletVersionCommand);
  // Whatever failed, the key was there to answer the SELECT: the version is what is short.
  if (!answer) return TooShort(0);
  const std::vector<uint8_t>& data = answer->data;
  if (data.size() > kVersionMaximum) return TooShort(data.size());
  if (rule == VersionRule::kPiv) {
    if (!answer->ok()) return TooShort(data.size());
    // Fewer than two bytes hold no version at all; a short answer has it at its start.
    return TwoBytes(data, data.size() >= kVersionMinimum ? 8 : 0);
  }
  // The status word is not examined: the length says whether this is a version answer.
  if (data.size() < kVersionMinimum) return TooShort(data.size());
  return TwoBytes(data, 8);
}

}  // namespace

Text QueryIdentifyData(transport::KeySession& session) {
  const base::Result<transport::VendorAnswer> answer =
      transport::SendVendorMessage(session, kIdentifySelect);
  if (!answer) return answer.failure();
  const std::vector<uint8_t>& data = answer->data;
  // The length decides first: a short answer is "too short" whatever its status word.
  if (data.size() < kIdentifyMinimum) return TooShort(data.size());
  if (!answer->ok()) return MakeFailure(FailureKind::kIsoStatus, answer->status);
  if (data.size() > kIdentifyMaximum) {
    return MakeFailure(FailureKind::kTooLarge, static_cast<int64_t>(data.size()));
  }
  return base::HexUpper(data) + base::Format("%04X", answer->status);
}

Text QueryFingerprintVersion(transport::KeySession& session) {
  const base::Result<std::vector<uint8_t>> data =
      SendExpectingSuccess(session, kFingerprintCommand, kFingerprintMaximum);
  if (!data) return data.failure();
  if (data->size() != kFingerprintLength) return TooShort(data->size());
  return TwoBytes(*data, 5);
}

Text QueryWinHelloVersion(transport::KeySession& session) {
  return QueryAppletVersion(session, kWinHelloSelect, kShortSelectMaximum, VersionRule::kCommon);
}

Text QueryOtpVersion(transport::KeySession& session) {
  return QueryAppletVersion(session, kOtpSelect, kShortSelectMaximum, VersionRule::kCommon);
}

Text QueryPivVersion(transport::KeySession& session) {
  return QueryAppletVersion(session, kPivSelect, kPivSelectMaximum, VersionRule::kPiv);
}

Text QueryGidsVersion(transport::KeySession& session) {
  return QueryAppletVersion(session, kGidsSelect, kShortSelectMaximum, VersionRule::kCommon);
}

Text QueryNdefPresence(transport::KeySession& session) {
  const base::Result<std::vector<uint8_t>> data =
      SendExpectingSuccess(session, kNdefSelect, kNdefSelectMaximum);
  if (!data) return data.failure();
  return std::string();
}

Text QueryU2fVersion(transport::KeySession& session) {
  return QueryAppletVersion(session, kU2fSelect, kU2fSelectMaximum, VersionRule::kCommon);
}

}  // namespace tolvane::survey
