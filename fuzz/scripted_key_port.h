#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "answer_script.h"
#include "transport/hid_device_list.h"
#include "transport/hid_port.h"

namespace tolvane::fuzz {

// A FIDO key that plays a script: it answers INIT properly (echoing the host's nonce, so the
// random nonce never decides a run) and every other message with the next scripted answer,
// framed as CTAPHID packets on the host's channel. Once the script is spent, or while nothing is
// queued, reads fail as if the key were pulled out, so an exchange never waits.
class ScriptedKeyPort : public transport::HidPort {
 public:
  static constexpr std::array<uint8_t, 4> kChannel = {0x1D, 0x2C, 0x00, 0x01};

  explicit ScriptedKeyPort(AnswerScript answers);

  std::vector<transport::HidInterfaceInfo> Enumerate() override;
  transport::HidHandle Open(const std::string& path, transport::OpenMode mode) override;
  void Close(transport::HidHandle handle) override;
  bool GetReportLengths(transport::HidHandle handle, size_t* inputLength,
                        size_t* outputLength) override;
  void Flush(transport::HidHandle handle) override;
  int Write(transport::HidHandle handle, std::span<const uint8_t> report) override;
  int Read(transport::HidHandle handle, std::span<uint8_t> report, int timeoutMs) override;

  // How many scripted answers the host has asked for.
  size_t answersUsed() const { return next_; }

 private:
  void Queue(const std::array<uint8_t, 4>& channel, uint8_t command,
             std::span<const uint8_t> payload);

  AnswerScript answers_;
  size_t next_ = 0;
  std::deque<std::array<uint8_t, 64>> outbox_;
};

// Makes `port` the port of `list`, with short exchange bounds, and selects its first FIDO
// interface the way the survey does (so the next exchange allocates a channel with INIT). Callers
// hand it a fresh list (the fuzz targets one per input, the seed generator one per recording),
// so that no channel, limit, observer or cancel request carries over from an earlier run.
void InstallPort(transport::HidDeviceList& list, std::shared_ptr<transport::HidPort> port);

}  // namespace tolvane::fuzz
