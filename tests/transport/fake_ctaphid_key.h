#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "protocol/ctaphid.h"
#include "transport/fake_hid_port.h"

namespace tolvane::transport::testing {

using Channel = std::array<uint8_t, 4>;

// Reports are built here byte by byte, apart from the code under test. Bytes after the payload
// are 0xEE so that a reader copying too much is caught.
inline Report InitReport(const Channel& channel, uint8_t command, uint16_t totalLength,
                         std::span<const uint8_t> payload = {}) {
  Report r(65, 0xEE);
  r[0] = 0;
  std::copy(channel.begin(), channel.end(), r.begin() + 1);
  r[5] = command;
  r[6] = static_cast<uint8_t>(totalLength >> 8);
  r[7] = static_cast<uint8_t>(totalLength & 0xFF);
  std::copy_n(payload.begin(), std::min<size_t>(payload.size(), 57), r.begin() + 8);
  return r;
}

inline Report ContinuationReport(const Channel& channel, uint8_t sequence,
                                 std::span<const uint8_t> payload) {
  Report r(65, 0xEE);
  r[0] = 0;
  std::copy(channel.begin(), channel.end(), r.begin() + 1);
  r[5] = sequence;
  std::copy_n(payload.begin(), std::min<size_t>(payload.size(), 59), r.begin() + 6);
  return r;
}

// A whole message as the reports a key sends.
inline std::vector<Report> Frame(const Channel& channel, uint8_t command,
                                 std::span<const uint8_t> message) {
  std::vector<Report> reports;
  size_t first = std::min<size_t>(message.size(), 57);
  reports.push_back(
      InitReport(channel, command, static_cast<uint16_t>(message.size()), message.first(first)));
  uint8_t sequence = 0;
  for (size_t at = first; at < message.size(); at += 59) {
    const size_t count = std::min<size_t>(59, message.size() - at);
    reports.push_back(ContinuationReport(channel, sequence++, message.subspan(at, count)));
  }
  return reports;
}

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed = 3) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

inline Channel ChannelOf(const Report& r) {
  return {r[1], r[2], r[3], r[4]};
}

// A CTAPHID key on a FakeHidPort path: answers INIT, puts request messages together, and
// answers each with what `respond` returns (by default, nothing).
class FakeCtapHidKey {
 public:
  FakeCtapHidKey(FakeHidPort& port, std::string path) : port_(port), path_(std::move(path)) {
    port_.onWrite = [this](const std::string& p, const Report& r) {
      if (p == path_) OnReport(r);
    };
  }

  struct Request {
    uint8_t command;
    std::vector<uint8_t> message;
  };

  // The channel the next INIT allocates.
  Channel nextChannel = {0x0A, 0x0B, 0x0C, 0x0D};
  // INIT answers: by default, one answer echoing the nonce. A test can replace this.
  std::function<std::vector<Report>(const std::array<uint8_t, 8>& nonce)> answerInit;
  // The reports that answer one complete request.
  std::function<std::vector<Report>(const Request& request)> respond;
  // Called for each CTAPHID CANCEL received.
  std::function<void()> onCancel;

  // The channel given by the last INIT.
  Channel channel{};
  int initCount = 0;
  int cancelCount = 0;
  std::vector<Request> requests;

  // The usual answer: `payload` framed on the key's channel with the request's command.
  void AnswerWith(std::vector<uint8_t> payload) {
    respond = [this, payload](const Request& request) {
      return Frame(channel, request.command, payload);
    };
  }

  void Queue(const std::vector<Report>& reports) {
    for (const Report& r : reports) port_.QueueInput(path_, r);
  }

  static std::vector<Report> InitAnswer(const std::array<uint8_t, 8>& nonce,
                                        const Channel& allocated,
                                        const Channel& on = protocol::kBroadcastChannel) {
    std::vector<uint8_t> payload(nonce.begin(), nonce.end());
    payload.insert(payload.end(), allocated.begin(), allocated.end());
    // Protocol version, device version major/minor/build, capabilities (CBOR, no MSG-less).
    payload.insert(payload.end(), {2, 1, 0, 0, 0x04});
    return {InitReport(on, 0x86, static_cast<uint16_t>(payload.size()), payload)};
  }

 private:
  void OnReport(const Report& r) {
    const Channel ch = ChannelOf(r);
    if (ch == protocol::kBroadcastChannel && r[5] == 0x86) {
      ++initCount;
      std::array<uint8_t, 8> nonce;
      std::copy_n(r.begin() + 8, 8, nonce.begin());
      channel = nextChannel;
      Queue(answerInit ? answerInit(nonce) : InitAnswer(nonce, channel));
      return;
    }
    if (ch != channel) return;
    if (r[5] == 0x91) {
      ++cancelCount;
      if (onCancel) onCancel();
      return;
    }
    if (r[5] & 0x80) {
      pending_ = Request{r[5], {}};
      expected_ = static_cast<size_t>(r[6] << 8 | r[7]);
      const size_t count = std::min<size_t>(expected_, 57);
      pending_.message.assign(r.begin() + 8, r.begin() + 8 + static_cast<long>(count));
    } else {
      const size_t count = std::min<size_t>(expected_ - pending_.message.size(), 59);
      pending_.message.insert(pending_.message.end(), r.begin() + 6,
                              r.begin() + 6 + static_cast<long>(count));
    }
    if (pending_.message.size() == expected_) {
      requests.push_back(pending_);
      if (respond) Queue(respond(pending_));
    }
  }

  FakeHidPort& port_;
  std::string path_;
  Request pending_{};
  size_t expected_ = 0;
};

}  // namespace tolvane::transport::testing
